// storage_probe defaults <file>            prints every stored value with its type, one key a line
// storage_probe secret <service> <account> tries read, write and remove; prints statuses and time
#include "platform/storage/LibsecretStore.h"
#include "platform/storage/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTextStream>

using namespace tolvane;

namespace {

// Calls itself for the entries of lists and maps, so nested values keep their types: a list of
// true and a 64-bit 5 becomes array[bool:true,integer:5].
QString describe(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QStringLiteral("bool:") + (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    case QMetaType::LongLong:
        return QStringLiteral("integer:") + QString::number(value.toLongLong());
    case QMetaType::Double:
        // The shortest form that reads back as the same double, so 0.1 prints as 0.1 and no
        // precision is lost.
        return QStringLiteral("double:") +
               QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QString:
        return QStringLiteral("text:") + value.toString();
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList())
            items.append(describe(item));
        return QStringLiteral("array[") + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        QStringList items;
        // The named map keeps both iterators on one living object. QVariantMap is sorted by key,
        // so the output order is stable.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items.append(it.key() + QLatin1Char('=') + describe(it.value()));
        return QStringLiteral("dictionary{") + items.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // Prints the type's name without the value. A 32-bit int ends up here too, as other:int.
    default:
        return QStringLiteral("other:") + QString::fromLatin1(value.typeName());
    }
}

} // namespace

// Returns 0 once a mode has run, whatever statuses it printed, and 2 when the arguments fit
// neither mode.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() == 3 && args[1] == QLatin1String("defaults")) {
        const UserDefaults defaults(args[2]);
        const QVariantMap values = defaults.dictionaryRepresentation();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            out << it.key() << '\t' << describe(it.value()) << '\n';
        return 0;
    }
    if (args.size() == 4 && args[1] == QLatin1String("secret")) {
        QElapsedTimer timer;
        // Started before the store is built, so the time printed covers construction and all three
        // calls.
        timer.start();
        LibsecretStore store(args[2]);
        // The read comes first to see the account as it was. The next two calls write to that
        // account and remove it, so name one whose secret may be lost.
        const int read = store.read(args[3]).status;
        const int write = store.write(args[3], QByteArrayLiteral("probe"));
        const int remove = store.remove(args[3]);
        out << "read=" << read << " write=" << write << " remove=" << remove << " ms=" << timer.elapsed()
            << '\n';
        return 0;
    }
    QTextStream(stderr) << "usage: storage_probe defaults <file> | secret <service> <account>\n";
    return 2;
}
