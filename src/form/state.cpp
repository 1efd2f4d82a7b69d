// The form engine's state: the one FormState of the running program, and its
// reset to the start values FormState gives.
#include "form/form.h"

namespace form {

FormState state;

void reset_engine_state() {
    state = FormState{};
}

}  // namespace form
