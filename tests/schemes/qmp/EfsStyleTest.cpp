// The EFS frame's style record is checked when it is compiled: a member names a file
// for its error reports and at least one power-up check, with the unused check slots
// only at the end.
#include "bbm/frames/EfsFrame.h"

namespace {

using C = EfsStyle;

static_assert(Check(C{{C::CHECK_TOO_MANY, C::CHECK_PADDING, C::CHECK_NONE}, true, "Member"}));
static_assert(Check(C{{C::CHECK_RESERVED_ARRAY, C::CHECK_NONE, C::CHECK_NONE}, false, "M"}));
static_assert(!Check(C{{C::CHECK_TOO_MANY, C::CHECK_NONE, C::CHECK_NONE}, false, nullptr}),
              "no file");
static_assert(!Check(C{{C::CHECK_TOO_MANY, C::CHECK_NONE, C::CHECK_NONE}, false, ""}),
              "an empty file name");
static_assert(!Check(C{{C::CHECK_NONE, C::CHECK_NONE, C::CHECK_NONE}, false, "Member"}),
              "no check");
static_assert(!Check(C{{C::CHECK_TOO_MANY, C::CHECK_NONE, C::CHECK_PADDING}, false, "Member"}),
              "a check behind an unused slot");

}  // namespace
