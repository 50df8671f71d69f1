// What every front end calls the effect: its name, its maker (the project,
// no person) and its product name.
#pragma once

inline constexpr char kEffectName[] = "Pulsetrail";
inline constexpr char kEffectVendor[] = "Pulsetrail project";
inline constexpr char kEffectProduct[] = "Pulsetrail Step Echo";
