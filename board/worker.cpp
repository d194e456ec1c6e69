#include "board/worker.h"

namespace kivo {

KIVO_PER_THREAD search_worker worker;

}  // namespace kivo
