/*
 * Holds the four margins of a frame and their sums and comparison.
 */
#include "framework/frame_insets.h"

frame_insets::frame_insets(int16_t all) : top(all), bottom(all), left(all), right(all)
{
}

frame_insets::frame_insets(int16_t top, int16_t bottom, int16_t left, int16_t right)
    : top(top), bottom(bottom), left(left), right(right)
{
}

void frame_insets::set_all(int16_t value)
{
    top = bottom = left = right = value;
}

void frame_insets::set(int16_t t, int16_t b, int16_t l, int16_t r)
{
    top = t;
    bottom = b;
    left = l;
    right = r;
}

int16_t frame_insets::vertical() const
{
    // The sum is formed as int and then narrowed, so margins of 20000 and 20000 give -25536;
    // layout code that needs the true sum adds the fields itself.
    return static_cast<int16_t>(top + bottom);
}

int16_t frame_insets::horizontal() const
{
    return static_cast<int16_t>(left + right);
}

bool frame_insets::operator==(const frame_insets& other) const
{
    return top == other.top && bottom == other.bottom && left == other.left && right == other.right;
}
