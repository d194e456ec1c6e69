// The engine's name and version as the banner and the interfaces show it.
#pragma once

namespace kivo {

constexpr char engine_name[] = "Kivo 0.1";

}  // namespace kivo
