// The new-chat sheet over 2,000 contacts: opening it to its first frame, and
// jumping through the letter groups with a frame after each jump, each beside
// a bare QListView of the same rows in the same run. Runs under the offscreen
// platform; each frame is a synchronous repaint.
#include "bench_run.h"
#include "ended_fixture.h"
#include "people_store.h"
#include "signed_in_state.h"

#include "screens/new_chat/new_chat_lines.h"
#include "screens/new_chat/new_chat_list.h"
#include "screens/new_chat/new_chat_screen.h"
#include "state/app_state.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int kContacts = benchSize(2000, 20);
const QSize kSheet(420, 800);

QString nameOf(int i) {
    static const QStringList first{QStringLiteral("Élodie"), QStringLiteral("Marc"), QStringLiteral("Zoé"),
                                   QStringLiteral("Jürgen"), QStringLiteral("Giulia"), QStringLiteral("Øystein"),
                                   QStringLiteral("Anna"), QStringLiteral("Bruno"), QStringLiteral("4 Saisons")};
    return first[i % first.size()] + QStringLiteral(" %1").arg(i);
}

// A signed-in state whose sync brought 2,000 contacts.
struct Fixture : SignedInState {
    Fixture() {
        const qint64 me = service.createUser(QStringLiteral("alice"));
        for (int i = 0; i < kContacts; ++i) {
            const qint64 id = service.createUser(QStringLiteral("contact%1").arg(i));
            service.user(id)["display_name"] = nameOf(i).toStdString();
            service.people().connect(me, id);
        }
        signIn(me);
    }
};

EndedFixture<Fixture> shared;

Fixture &fixture() { return shared.get(); }

class ContactHighRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 62};
    }
};

// A bare list of the contacts' names, rows as high as the sheet's.
struct BareContactList {
    ContactHighRows tall;
    QStringListModel model;
    QListView view;
    BareContactList() {
        QStringList rows;
        for (int i = 0; i < kContacts; ++i)
            rows.append(nameOf(i));
        rows.sort();
        model.setStringList(rows);
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setItemDelegate(&tall);
        view.resize(kSheet);
    }
};

void frame(QWidget &widget) {
    widget.repaint();
    QCoreApplication::processEvents();
}

void BM_OpenNewChatSheet(benchmark::State &run) {
    Fixture &f = fixture();
    // Fonts, icons and texts load with the first sheet: not timed.
    {
        NewChatScreen first(*f.state, nullptr);
        first.resize(kSheet);
        first.show();
        frame(first);
    }
    for (auto _ : run) {
        NewChatScreen screen(*f.state, nullptr);
        screen.resize(kSheet);
        screen.show();
        frame(screen);
        benchmark::DoNotOptimize(screen.list()->model()->rowCount());
    }
}
BENCHMARK(BM_OpenNewChatSheet)->Unit(benchmark::kMillisecond);

void BM_OpenBareList(benchmark::State &run) {
    {
        BareContactList first;
        first.view.show();
        frame(first.view);
    }
    for (auto _ : run) {
        BareContactList bare;
        bare.view.show();
        frame(bare.view);
    }
}
BENCHMARK(BM_OpenBareList)->Unit(benchmark::kMillisecond);

// Every symbol of the letter bar in turn, a frame after each jump.
void BM_LetterJumpsNewChat(benchmark::State &run) {
    Fixture &f = fixture();
    NewChatScreen screen(*f.state, nullptr);
    screen.resize(kSheet);
    screen.show();
    frame(screen);
    const QString alphabet = newChatAlphabet();
    for (auto _ : run) {
        for (const QChar symbol : alphabet) {
            screen.jumpTo(QString(symbol));
            frame(screen);
        }
    }
    run.counters["frames"] = double(alphabet.size());
}
BENCHMARK(BM_LetterJumpsNewChat)->Unit(benchmark::kMillisecond);

// The same number of jumps in the bare list, to rows spread over its length.
void BM_JumpsBareList(benchmark::State &run) {
    BareContactList bare;
    bare.view.show();
    frame(bare.view);
    const int jumps = newChatLetterCount;
    for (auto _ : run) {
        for (int at = 0; at < jumps; ++at) {
            bare.view.scrollTo(bare.model.index(at * (kContacts - 1) / (jumps - 1)), QAbstractItemView::PositionAtTop);
            frame(bare.view);
        }
    }
    run.counters["frames"] = double(jumps);
}
BENCHMARK(BM_JumpsBareList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The contacts exist before anything is timed.
    if (int(fixture().state->contacts().size()) != kContacts) {
        fprintf(stderr, "fixture: %d contacts\n", int(fixture().state->contacts().size()));
        shared.end();
        return 1;
    }
    const int status = runBenchmarks(argc, argv);
    shared.end();
    return status;
}
