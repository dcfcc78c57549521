// The signals between the host and the load module's process.
//
// Signals (word 0 = signal number, 32-bit big-endian; pointer words at native width,
// see ose::kPointerWordBytes):
//   3 request  word 1: the host interface object (ProgAPI*)
//   3 reply    word 1: the algorithm view (FlashAlg*), kHandshakeReplyBytes long
//   4 request  any size; only word 0 is read
//   4 reply    word 0 only, kDestroyReplyBytes long
#pragma once

#include "platform/ose/ose.h"

constexpr ose::SIGSELECT kSigHandshake = 3;
constexpr ose::SIGSELECT kSigDestroy = 4;
constexpr ose::OSBUFSIZE kSigPointerOffset = 4;
constexpr ose::OSBUFSIZE kHandshakeReplyBytes = kSigPointerOffset + ose::kPointerWordBytes;
constexpr ose::OSBUFSIZE kDestroyReplyBytes = 4;
