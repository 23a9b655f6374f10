#pragma once

class QImage;
class QString;

// Writes `image` to `path` as a PNG file, every pixel kept (a premultiplied
// image is stored with straight colours, as PNG holds them). The rows go
// unfiltered and deflate at its fastest level: screenshots are mostly flat
// areas, which deflate well that way, in about a third of the processor time
// that Qt's writer takes (its choice of a filter for every row is most of
// its cost). Answers whether the whole file was written.
bool writePngFile(const QImage &image, const QString &path);
