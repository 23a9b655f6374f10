#pragma once

#include "crypto/patched_source.h"

#include <QCoroTask>
#include <QList>

#include <memory>

// A video made ready to leave the device.
struct StrippedVideo {
    std::shared_ptr<SendSource> source;
    // True when the whole box structure of an MP4 or QuickTime file was
    // walked, so every date and metadata box it holds is blanked; false when
    // the file is of another kind or its structure could not be read to the
    // end (then source may carry what was found before).
    bool stripped = false;
};

// The patches that blank an MP4 or QuickTime file's creation and
// modification dates (movie, track and media headers) and turn its user
// data, metadata and XMP boxes into zero-filled "free" boxes of the same
// size. Only box headers are read (at most 40 bytes per box); a broken box
// ends only the walk of the range that holds it, and a read error ends the
// whole walk, keeping the patches found before it. Never throws.
QCoro::Task<QList<SourcePatch>> videoMetadataPatches(std::shared_ptr<SendSource> source);

// The source with those patches applied as it is read, or the source itself
// when there is nothing to patch.
QCoro::Task<StrippedVideo> withoutVideoMetadata(std::shared_ptr<SendSource> source);
