/*
 * Keeps one process-wide, non-owning pointer to the messenger; QPointer makes it null again when
 * the messenger is destroyed.
 */
#include "platform/host_channels.h"

#include "engine/messenger.h"

#include <QPointer>

namespace {
QPointer<velmora::engine::Messenger> attached;
}

void HostChannels::attach(velmora::engine::Messenger *messenger) { attached = messenger; }

velmora::engine::Messenger *HostChannels::messenger() { return attached.data(); }
