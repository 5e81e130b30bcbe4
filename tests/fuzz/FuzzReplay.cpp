// Runs every file of the given folders (and files given by name) once through a libFuzzer harness, as the
// program is built normally: a harness that finds something wrong aborts, and the test fails with the file's name.
//
//     replay_<name> <corpus folder or file>...

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

QStringList inputsOf(const QString &path)
{
    if (!QFileInfo(path).isDir())
        return { path };
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList inputs;
    for (int i = 1; i < argc; ++i)
        inputs += inputsOf(QFile::decodeName(argv[i]));
    if (inputs.isEmpty()) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>... (none found)\n", argv[0]);
        return 2;
    }
    for (const QString &input : inputs) {
        QFile file(input);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(input));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        // Named before the run, so that the file that makes the harness abort shows in the test's output.
        std::fprintf(stderr, "%s\n", qPrintable(input));
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.constData()), std::size_t(bytes.size()));
    }
    std::fprintf(stderr, "%lld inputs replayed\n", static_cast<long long>(inputs.size()));
    return 0;
}
