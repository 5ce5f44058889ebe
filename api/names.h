#pragma once

namespace oscnet {

/// The names of the activation, rule and loss of a code, as the exported name functions give
/// them: null past the last code (and for negative codes). The strings are static.
const char* activation_name(int code) noexcept;
const char* optimizer_name(int code) noexcept;
const char* loss_name(int code) noexcept;

}  // namespace oscnet
