// Writes the same keys of a blob store over and over in batches until it is
// killed: every key of round r holds `size` bytes of the letter r names.
// Prints the number of each round once it is on disk.
//
//   batch_writer <folder> <keys> <size>

#include "run_task.h"
#include "storage/blob_store.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int keys = QByteArray(argv[2]).toInt();
    const int size = QByteArray(argv[3]).toInt();
    std::unique_ptr<BlobStore> store = runTask(openBlobStore(folder));
    for (int round = 0;; ++round) {
        QList<std::pair<QString, QByteArray>> entries;
        for (int key = 0; key < keys; ++key)
            entries.append({QStringLiteral("conv/%1").arg(key), QByteArray(size, char('a' + round % 26))});
        runTask(store->writeAll(std::move(entries)));
        std::printf("%d\n", round);
        std::fflush(stdout);
    }
}
