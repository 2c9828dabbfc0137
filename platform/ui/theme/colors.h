/*
 * Compile-time colour constants, each built from one 32-bit number, so using them costs no
 * start-up work.
 */
#pragma once

#include "platform/ui/theme/color.h"

// The named colours screens use for messages and accents.
namespace quorlen::ui::colors {

// The top byte is the alpha: 00 here, FF in the opaque colours below.
inline constexpr Color transparent{0x00000000};
inline constexpr Color black{0xFF000000};
inline constexpr Color white{0xFFFFFFFF};
inline constexpr Color grey{0xFF9E9E9E};
// After the alpha come red, green and blue: F4, 43, 36.
inline constexpr Color red{0xFFF44336};
inline constexpr Color redAccent{0xFFFF5252};
inline constexpr Color green{0xFF4CAF50};
inline constexpr Color greenAccent{0xFF69F0AE};
inline constexpr Color emerald{0xFF10B981};
inline constexpr Color amber{0xFFFFC107};
inline constexpr Color orange{0xFFFF9800};
inline constexpr Color orangeAccent{0xFFFFAB40};
inline constexpr Color blue{0xFF2196F3};
inline constexpr Color blueAccent{0xFF448AFF};
inline constexpr Color purple{0xFF7C3AED};

}  // namespace quorlen::ui::colors
