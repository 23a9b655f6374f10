#pragma once

#include <QFile>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

// What the process holds in memory (its resident pages), in MiB.
inline double residentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// What the allocator has handed out and not had back, every arena and
// mapped block included, in MiB.
inline double liveHeapMiB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

// The page faults the process has taken so far that needed no disk: each
// first touch of a page the allocator took from the system is one.
inline long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
