#pragma once

// Comparing screen pictures in tests.

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>

// The bounding box of the pixels where two pictures differ (over the part
// both cover); empty when they are the same.
inline QRect Differences(const QImage &A, const QImage &B)
{
    QRect boite;
    for (int y = 0; y < std::min(A.height(), B.height()); ++y)
        for (int x = 0; x < std::min(A.width(), B.width()); ++x)
            if (A.pixel(x, y) != B.pixel(x, y))
                boite = boite.united(QRect(x, y, 1, 1));
    return boite;
}

// How many pixels of the rectangle have exactly this colour.
inline int Pixels(const QImage &Image, const QRect &Rectangle, const QColor &Couleur)
{
    int n = 0;
    for (int y = Rectangle.top(); y <= Rectangle.bottom(); ++y)
        for (int x = Rectangle.left(); x <= Rectangle.right(); ++x)
            n += Image.pixelColor(x, y) == Couleur ? 1 : 0;
    return n;
}
