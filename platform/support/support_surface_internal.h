// Inside the support library: the records behind its surfaces and fonts, shared by the text
// rendering and the device contexts that draw on the same surfaces.
#pragma once

#include <QFont>
#include <QImage>

struct support_text_surface {
    QImage image;
};

struct support_font {
    QFont font;
};
