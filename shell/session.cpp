#include "shell/session.h"

namespace kivo {

shell_session shell;

}  // namespace kivo
