// The system's mouse cursor: made from a picture, shown, hidden and set.
// Without a video subsystem every call does nothing and creation fails.
#pragma once

#include <cstdint>

namespace mengine {

struct CursorImage;
struct SystemCursor;

// A colour cursor from the picture and its hot spot; nullptr (with a
// report) when the system cannot make it.
SystemCursor* createSystemCursor(const CursorImage& image);
void destroySystemCursor(SystemCursor* cursor);
// Makes the cursor current; nullptr gives the system's default arrow.
void setSystemCursor(SystemCursor* cursor);
void showSystemCursor(bool show);

}  // namespace mengine
