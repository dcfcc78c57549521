// Generator polynomials of binary narrow-sense BCH codes.
#pragma once

#include <vector>

#include "AlgorithmTypes.h"
#include "bbm/codec/GaloisField.h"

// Generator of the binary BCH code over `field` that corrects t bit errors: the
// product of (x + alpha^r) over the union of the cyclotomic cosets of 1 .. 2t, that
// is the product of the distinct minimal polynomials of alpha^1 .. alpha^2t.
// Result: element i = coefficient (0 or 1) of x^i, the last element the leading 1.
// Empty when the field polynomial is not primitive or 2t reaches the field order
// (no such code).
std::vector<u8> BchGeneratorPolynomial(const GaloisField& field, unsigned t);

// The exponents r of those roots, ascending: every i * 2^j mod (2^m - 1) with
// 1 <= i <= 2t.
std::vector<u32> BchGeneratorRoots(const GaloisField& field, unsigned t);
