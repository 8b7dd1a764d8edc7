#include "modselect/mod_choice.h"

namespace q3al {

mod_choice choose_mod() { return {std::string("baseq3")}; }

}  // namespace q3al
