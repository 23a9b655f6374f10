/*
 * Streams one file into the system gallery through method calls on a single channel. add drives a
 * fixed sequence: open, then one write for each chunk the reader yields, then close. Once open has
 * succeeded, a failure on the way sends cancel before the exception goes on to the caller. The
 * answers to open and close decide the result, while allow is a separate question that turns
 * failures into false.
 */
#include "platform/gallery.h"

#include "platform/channel_call.h"

using namespace velmora::engine;

namespace {

const auto galleryChannel = QStringLiteral("brastel.quorin/gallery");
const auto openMethod = QStringLiteral("open");
const auto writeMethod = QStringLiteral("write");
const auto closeMethod = QStringLiteral("close");
const auto cancelMethod = QStringLiteral("cancel");
const auto allowMethod = QStringLiteral("allow");

bool isTrue(const Value &value) {
    // A null pointer from as reads as false, so only a value that holds a true bool counts as
    // consent.
    const bool *flag = value.as<bool>();
    return flag && *flag;
}

} // namespace

QString toString(GalleryResult result) {
    switch (result) {
    case GalleryResult::added:
        return QStringLiteral("GalleryResult.added");
    case GalleryResult::refused:
        return QStringLiteral("GalleryResult.refused");
    case GalleryResult::unreadable:
        // Shares the return after the switch, which also covers a value outside the enumeration.
        break;
    }
    return QStringLiteral("GalleryResult.unreadable");
}

Gallery::Gallery(Messenger &messenger) : _messenger(messenger) {}

QCoro::Task<bool> Gallery::supported() { co_return false; }

QCoro::Task<GalleryResult> Gallery::add(QString name, QString mediaType, ChunkReader read) {
    Value entry = ValueMap{{QStringLiteral("name"), name}, {QStringLiteral("mime"), mediaType}};
    const Value opened = co_await callChannel(_messenger, galleryChannel, openMethod, std::move(entry));
    // Nothing is open yet at this point, so a refusal returns without a cancel.
    if (!isTrue(opened))
        co_return GalleryResult::refused;
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and cancel
    // is sent after the handler has ended.
    std::exception_ptr failure;
    try {
        while (auto chunk = co_await read()) {
            Value bytes(std::move(*chunk));
            // The answer to a write is not looked at; only an exception stops the loop.
            co_await callChannel(_messenger, galleryChannel, writeMethod, std::move(bytes));
        }
        const Value closed = co_await callChannel(_messenger, galleryChannel, closeMethod);
        co_return isTrue(closed) ? GalleryResult::added : GalleryResult::unreadable;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await callChannel(_messenger, galleryChannel, cancelMethod);
    } catch (const std::exception &) {
        // The entry's own failure is the one to report.
    }
    std::rethrow_exception(failure);
}

QCoro::Task<bool> Gallery::allow() {
    try {
        const Value answer = co_await callChannel(_messenger, galleryChannel, allowMethod);
        co_return isTrue(answer);
    } catch (const std::exception &) {
        co_return false;
    }
}
