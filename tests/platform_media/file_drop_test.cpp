/*
 * Plays the runner's part in a drag of files over the window and checks which view is told what.
 * Calls of "entered", "exited" and "dropped" go through the channel to the drop object, which
 * picks a registered view that accepts files. The views and the callback that shows the window
 * write into one log, so the tests compare the order across all of them. A usual drop arrives as
 * entered, exited, dropped, so the drop has to find its view again after the hover has ended.
 */
#include "platform/file_drop.h"

#include "host_calls.h"
#include "sample_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using velmora::engine::Messenger;
using velmora::engine::MethodResponse;
using velmora::engine::Value;
using velmora::engine::ValueList;

// A conversation screen as the drop sees it; it writes what happens to it into a shared log.
class RecordingTarget final : public FileDropTarget {
public:
    // Keeps a reference to the log, which must outlive the target.
    RecordingTarget(QString name, QStringList &log) : _name(std::move(name)), _log(log) {}

    bool acceptsFiles() const override { return accepts; }
    void onFilesHover(bool hovering) override { _log.append(_name + (hovering ? " hover" : " leave")); }
    void onFilesDropped(QList<OutgoingFile> files, bool hadFolder) override {
        QStringList names;
        for (const OutgoingFile &file : files)
            names.append(file.name());
        // Gives, for example, "A dropped [a.txt,b.txt] folder", and empty brackets when only a
        // folder was dropped.
        _log.append(_name + " dropped [" + names.join(',') + ']' + (hadFolder ? " folder" : ""));
    }

    bool accepts = true;

private:
    QString _name;
    QStringList &_log;
};

class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_files.isValid());
    }

    QString path(const char *name) const { return _files.path(name); }
    Value paths(std::initializer_list<const char *> names) const { return _files.paths(names); }
    MethodResponse call(const char *method, Value arguments = {}) {
        return callApp(_messenger, FileDrop::channel, QString::fromLatin1(method), std::move(arguments));
    }
    // True only for a successful answer of exactly true. A call that finds no handler and one that
    // is answered with false look the same here.
    bool entered() {
        const MethodResponse answer = call("entered");
        return answer.kind() == MethodResponse::Kind::success && answer.value() == Value(true);
    }

    SampleFiles _files;
    Messenger _messenger;
    // Declared before the drop object and the targets because they all write to it.
    QStringList log;
    FileDrop _drop{&_messenger, [this] { log.append(QStringLiteral("show window")); }};
    RecordingTarget a{QStringLiteral("A"), log};
    RecordingTarget b{QStringLiteral("B"), log};
};

TEST_F(FileDropTest, TheLatestAcceptingViewTakesTheDragAndTheHoverMovesInOrder) {
    EXPECT_FALSE(entered()); // nobody registered: no handler, the runner sees no taker
    _drop.add(&a);
    _drop.add(&b);
    EXPECT_TRUE(entered());
    EXPECT_TRUE(entered()); // the same taker: no second hover call
    EXPECT_EQ(log, QStringList{"B hover"});

    // The hovered view stops accepting, so the next "entered" tells it to leave before the older
    // view gets its hover.
    b.accepts = false;
    EXPECT_TRUE(entered());
    EXPECT_EQ(log, (QStringList{"B hover", "B leave", "A hover"}));

    a.accepts = false;
    EXPECT_FALSE(entered());
    // The hover was already cleared by the refused "entered", so this adds no second leave.
    call("exited");
    EXPECT_EQ(log, (QStringList{"B hover", "B leave", "A hover", "A leave"}));
}

TEST_F(FileDropTest, DeliversRegularFilesAndTheFolderFlagAfterShowingTheWindow) {
    _drop.add(&a);
    // A pipe exists but is not a regular file, and opening one for reading could block until
    // someone writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    // A link to a regular file is delivered under the link's own name; the one below points to
    // nothing and is left out.
    ASSERT_TRUE(QFile::link(path("a.txt"), path("link.txt")));
    ASSERT_TRUE(QFile::link(path("gone"), path("broken")));

    struct Case {
        const char *name;
        Value paths;
        QStringList log;
    };
    // The window is shown only when there is something to deliver. A folder alone is enough for
    // that, with an empty list and the flag set, while vanished paths, pipes and a null argument
    // end with the leave.
    const Case cases[] = {
        {"files and a folder", paths({"a.txt", "folder", "b.txt"}),
         {"A hover", "A leave", "show window", "A dropped [a.txt,b.txt] folder"}},
        {"a folder alone", paths({"folder"}), {"A hover", "A leave", "show window", "A dropped [] folder"}},
        {"links, pipes and vanished paths", paths({"link.txt", "pipe", "broken", "gone"}),
         {"A hover", "A leave", "show window", "A dropped [link.txt]"}},
        {"only vanished paths", paths({"gone", "pipe"}), {"A hover", "A leave"}},
        {"null paths", Value(), {"A hover", "A leave"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        ASSERT_TRUE(entered());
        // The runner sends "exited" before "dropped".
        call("exited");
        const MethodResponse answer = call("dropped", c.paths);
        // The runner gets a successful null answer whether or not anything was delivered.
        EXPECT_EQ(answer.kind(), MethodResponse::Kind::success);
        EXPECT_TRUE(answer.value().isNull());
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(FileDropTest, ADropIsDiscardedWhenNoViewAcceptsItAnyMore) {
    _drop.add(&a);
    ASSERT_TRUE(entered());
    a.accepts = false;
    // There was no "exited" first, so the leave in the log comes from the drop itself. The window
    // is not shown either.
    call("dropped", paths({"a.txt"}));
    EXPECT_EQ(log, (QStringList{"A hover", "A leave"}));
}

TEST_F(FileDropTest, RemovingTheHoveredViewClearsTheHoverSilently) {
    _drop.add(&a);
    // Registering the same view twice counts twice, so it takes two removals to be rid of it.
    _drop.add(&a);
    ASSERT_TRUE(entered());
    _drop.remove(&a); // the first of two registrations
    // Removal has already cleared the hover without telling the view, which may be on its way out,
    // so no leave is logged here.
    call("exited");
    EXPECT_EQ(log, QStringList{"A hover"});
    EXPECT_TRUE(entered()); // still registered once
    _drop.remove(&a);
    EXPECT_FALSE(entered()); // the handler stays installed and answers false
    _drop.add(&b);
    EXPECT_TRUE(entered());
    EXPECT_EQ(log, (QStringList{"A hover", "A hover", "B hover"}));
}

TEST_F(FileDropTest, AnswersOtherMethodsWithNullAndRefusesPathsThatAreNotStrings) {
    _drop.add(&a);
    const MethodResponse other = call("dragged");
    EXPECT_EQ(other.kind(), MethodResponse::Kind::success);
    EXPECT_TRUE(other.value().isNull());

    ASSERT_TRUE(entered());
    // One entry that is no string fails the whole call: the valid a.txt before it is not
    // delivered, though the hover still ends.
    const MethodResponse wrong = call("dropped", Value(ValueList{Value(path("a.txt")), Value(qint32(3))}));
    EXPECT_EQ(wrong.kind(), MethodResponse::Kind::error);
    EXPECT_EQ(log, (QStringList{"A hover", "A leave"}));
}

} // namespace
