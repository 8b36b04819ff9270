#pragma once
// The system error numbers' Czech wording lives with the other library errors in
// base/FailureText.h; this header stays for its existing users.

#include "base/FailureText.h"
