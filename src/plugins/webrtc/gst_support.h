#pragma once

#include <gst/gst.h>

#include <QImage>
#include <QString>

// The first error that the pipeline posted on its bus, or "unknown".
QString pipelineError(GstElement *pipeline);

// A copy of an RGBx video sample as an image; null for anything else.
QImage imageOf(GstSample *sample);

// A pipeline of its own for a capture device: the source (which it takes)
// linked to the tail, a description that names its app sinks. Throws
// std::runtime_error, prefixed with `what`, when they do not fit.
GstElement *capturePipeline(GstElement *source, const char *tail, const char *what);
// Starts it; throws as above, with the pipeline's error, when it cannot start
// (the pipeline is then still the caller's to release).
void startCapture(GstElement *pipeline, const char *what);
