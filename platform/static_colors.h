// The 20 static colours of a 256-colour display, as (red, green, blue): entries 0-9 then
// 246-255 of the system palette. The display, the library's default palette and the asset
// tool's palettes all take them from here.
#pragma once

#include <cstdint>

constexpr int32_t STATIC_COLOR_COUNT = 20;
// Index i of this table is palette entry i for i < 10, entry 236 + i for the rest.
constexpr uint8_t STATIC_COLORS[STATIC_COLOR_COUNT][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};
