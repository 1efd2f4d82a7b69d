// The file calls in use: the platform's own, until a test puts others in.
#include "platform/file.h"

namespace platform {

Calls calls = real_calls();

}  // namespace platform
