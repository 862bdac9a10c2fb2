#pragma once

// What the program sets up before it makes its window: the icon and desktop
// entry its windows carry, the look that keeps the design colours, the
// caption of its boxes, and Qt's own texts in Chinese. Call once, right
// after the application object is made.
void prepareApplication();
