#pragma once

#include <QList>
#include <QPainter>
#include <QRectF>

// Simple, colourful figures for the demo books' pictures, each drawn to fit a square box.
namespace tv::pack {

enum class Figure {
    Rabbit, Bird, Tree, Frog, Bear, Duck, Fish, Sun, Moon, Star, Cat, Cloud, Flower, Water, Heart,
};

// Draws the figures side by side, centred in box, each in a square as large as fits.
void drawFigures(QPainter &painter, const QRectF &box, const QList<Figure> &figures);

} // namespace tv::pack
