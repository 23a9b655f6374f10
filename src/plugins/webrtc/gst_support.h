#pragma once

#include <gst/gst.h>

#include <QImage>
#include <QString>

// The first error that the pipeline posted on its bus, or "unknown".
QString pipelineError(GstElement *pipeline);

// A copy of an RGBx video sample as an image; null for anything else.
QImage imageOf(GstSample *sample);
