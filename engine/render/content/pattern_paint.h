// Painting with shadings and patterns: "sh" paints a shading over what the
// clip shows; a fill, stroke or text whose colour is a pattern paints the
// pattern over what the clip shows once the device is clipped to the shape.
// Both are painted at the device's resolution into a bitmap of
// premultiplied pixels (a tiling pattern's cell drawn once into a bitmap of
// its own and repeated) that the device blends onto the page.
#pragma once

namespace vistrel {

class ContentInterpreter;
class ImageDict;
class PdfObject;
class Shape;

// "sh": the shading over the current clip, within its /BBox.
void paintShadingOperator(ContentInterpreter& in, PdfObject* shading);

// The side's pattern over everything the device's clip shows now; false
// when the side has no pattern to paint (nothing is painted then).
bool paintPattern(ContentInterpreter& in, bool fill);

// The stroke pattern along the path as the device's pen strokes it (the
// line style the device holds).
void paintPatternStroke(ContentInterpreter& in, Shape& path);

// An image mask painted in the fill pattern: the mask drawn into a bitmap
// over its box, the pattern painted where it marks.
void paintPatternMask(ContentInterpreter& in, ImageDict& image, bool withProgress);

// The side's pattern within a shape: the device is clipped to it (rule 1
// nonzero, 0 even-odd) for the painting and given its clip back after.
void paintPatternInShape(ContentInterpreter& in, bool fill, Shape& shape, int rule);

}  // namespace vistrel
