/*
 * Holds a workbook as named members in memory, reads and writes them as a zip archive, and turns
 * XML parts into a small tree and back. Package::read() fills the members within size limits,
 * setMember() replaces or adds them, and write() compresses those still in plain bytes and saves
 * them all. A part to be edited goes through parseXml(), is changed through the XmlNode methods,
 * and returns to bytes by writeXml(). Failures found here are thrown as ReportError with a message
 * for the user.
 */
#include "XlsxPackage.h"

#include "ReportData.h"
#include "SafeFile.h"
#include "ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

namespace report::xlsx {

namespace {

// Shared by the checks in read(): an archive that does not open, an entry with missing or
// excessive sizes, a short read, and an archive without a workbook part.
QString notAWorkbook(const QString &path)
{
    return QStringLiteral("Файл шаблона поврежден или не является книгой Excel (.xlsx):\n[%1]").arg(path);
}

// Closes the archive without writing anything back, which suits read(), and does so on each of its
// throws too.
struct ZipCloser {
    void operator()(zip_t *archive) const
    {
        if (archive)
            zip_discard(archive);
    }
};

} // namespace

// Each entry's sizes are checked before memory is taken for it, and one bad entry fails the whole
// read. The members keep the archive's order.
Package Package::read(const QString &path)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
    if (!archive)
        throw ReportError(notAWorkbook(path));
    Package package;
    // A workbook is read into memory whole: it answers to the same caps as
    // every archive the program unpacks, so a tiny file cannot ask for
    // gigabytes.
    const archive::ExtractOptions limits;
    // Unpacked bytes of the entries accepted so far. limitBreach() gets it before the current
    // entry is added, together with that entry's own size.
    qint64 total = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // Both sizes must be known, as the limits and the buffer depend on them. The size is
        // compared while still unsigned, so a huge value is refused before the casts to qint64
        // below could make it negative.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE) ||
            !(stat.valid & ZIP_STAT_COMP_SIZE) || stat.size > zip_uint64_t(limits.maxEntrySize))
            throw ReportError(notAWorkbook(path));
        const QString name = QString::fromUtf8(stat.name);
        // A name ending in a slash is a folder entry and has no content to keep.
        if (name.endsWith(QLatin1Char('/')))
            continue;
        const QString breach =
            archive::limitBreach(name, qint64(stat.size), qint64(stat.comp_size), total, limits);
        if (!breach.isEmpty())
            throw ReportError(notAWorkbook(path) + QLatin1Char('\n') + breach);
        total += qint64(stat.size);
        // The buffer is not cleared first: the check on the count read below rejects an entry that
        // did not fill it.
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t *file = zip_fopen_index(archive.get(), zip_uint64_t(i), 0);
        if (!file)
            throw ReportError(notAWorkbook(path));
        const zip_int64_t got = zip_fread(file, bytes.data(), stat.size);
        // Closed before the result is checked, so that the throw cannot leave the entry open. A
        // failed read returns -1, which differs from the size as well.
        zip_fclose(file);
        if (got != zip_int64_t(stat.size))
            throw ReportError(notAWorkbook(path));
        package.setMember(name, bytes);
    }
    if (!package.contains(QStringLiteral("xl/workbook.xml")))
        throw ReportError(notAWorkbook(path));
    return package;
}

// A new name goes to the end of the order, a known one keeps its place. contains() has to be asked
// before the insert, or the name would never reach m_order.
void Package::setMember(const QString &name, const QByteArray &bytes)
{
    if (!contains(name))
        m_order << name;
    // Compressed content set earlier must go, because write() prefers it and would save the old
    // content instead of these bytes.
    m_deflated.remove(name);
    m_members.insert(name, bytes);
}

// Takes content that is already compressed, which write() passes on as it is. The empty entry in
// m_members replaces any plain bytes held under the name.
void Package::setMember(const QString &name, const Deflated &content)
{
    if (!contains(name))
        m_order << name;
    m_members.insert(name, QByteArray());
    m_deflated.insert(name, content);
}

// The name must leave the order as well, or write() would still save it as an empty member. An
// unknown name changes nothing.
void Package::removeMember(const QString &name)
{
    m_members.remove(name);
    m_deflated.remove(name);
    m_order.removeAll(name);
}

// Works in three steps: start compressing the plain members, collect the results in order, then
// write the archive through a SafeFile. The package itself is not changed.
void Package::write(const QString &path) const
{
    const QString target = QFileInfo(path).absoluteFilePath();
    const auto fail = [&] {
        return ReportError(
            QStringLiteral("Не удалось записать файл отчета:\n[%1]").arg(QDir::toNativeSeparators(target)));
    };
    // "[Content_Types].xml" first, as spreadsheet programs expect.
    QStringList order = m_order;
    if (order.removeAll(QStringLiteral("[Content_Types].xml")))
        order.prepend(QStringLiteral("[Content_Types].xml"));
    // Every member still in plain bytes is compressed at once, each on the
    // pool, before the first is waited for.
    std::vector<std::unique_ptr<DeflateStream>> streams;
    for (const QString &name : std::as_const(order)) {
        // Every name gets a slot, so streams and order share their indexes. A null slot marks a
        // member that is compressed already.
        streams.push_back(nullptr);
        if (!m_deflated.contains(name)) {
            streams.back() = std::make_unique<DeflateStream>();
            streams.back()->write(m_members.value(name));
        }
    }
    QList<ZipMember> members;
    try {
        // finish() is called in the order of the members, so the archive's layout does not depend
        // on which compression ends first.
        for (qsizetype i = 0; i < order.size(); ++i) {
            DeflateStream *stream = streams[size_t(i)].get();
            members.append({order.at(i), stream ? stream->finish() : m_deflated.value(order.at(i))});
        }
    } catch (const std::exception &) {
        throw fail();
    }
    // When writeZip() fails with the file itself in order, the general message is thrown before
    // commit(). When the file has failed, commit() is reached and its more exact error is passed
    // on as a ReportError.
    try {
        safefile::SafeFile file(target);
        // A write that failed is named by commit(); a member too large for
        // the format fails here.
        if (!writeZip(file, members) && file.ok())
            throw fail();
        file.commit();
    } catch (const safefile::FileWriteError &error) {
        throw ReportError(error.message());
    }
}

// Looks at direct children only and answers the first match, or null. The node still belongs to
// the tree, so the pointer must not outlive it.
XmlNode *XmlNode::child(const QString &childName) const
{
    for (const auto &node : children) {
        if (node->name == childName)
            return node.get();
    }
    return nullptr;
}

QList<XmlNode *> XmlNode::childrenNamed(const QString &childName) const
{
    QList<XmlNode *> result;
    for (const auto &node : children) {
        if (node->name == childName)
            result << node.get();
    }
    return result;
}

// A missing attribute and an empty one both give an empty string, so callers cannot tell them
// apart by isEmpty(). Names are compared with their prefix, as in "r:id".
QString XmlNode::attribute(const QString &attributeName) const
{
    for (const QXmlStreamAttribute &a : attributes) {
        if (a.qualifiedName() == attributeName)
            return a.value().toString();
    }
    return {};
}

// A known attribute is replaced where it stands, so the order in the saved XML stays the same; a
// new one goes last.
void XmlNode::setAttribute(const QString &attributeName, const QString &value)
{
    for (QXmlStreamAttribute &a : attributes) {
        if (a.qualifiedName() == attributeName) {
            a = QXmlStreamAttribute(attributeName, value);
            return;
        }
    }
    attributes.append(attributeName, value);
}

void XmlNode::removeAttribute(const QString &attributeName)
{
    attributes.removeIf([&](const QXmlStreamAttribute &a) { return a.qualifiedName() == attributeName; });
}

// The reference stays good when more children are appended, because the list holds shared pointers
// and the node itself does not move.
XmlNode &XmlNode::append(const QString &childName)
{
    children.append(std::make_shared<XmlNode>());
    children.last()->name = childName;
    return *children.last();
}

// Builds the tree with a stack of the open elements: a start tag is hung under the last one and
// pushed, an end tag pops it. The stack holds plain pointers, as root owns every node through its
// children.
std::shared_ptr<XmlNode> parseXml(const QByteArray &bytes, const QString &partName)
{
    QXmlStreamReader reader(bytes);
    // Names stay as written, prefix included, so "r:id" is found and written back under that same
    // name.
    reader.setNamespaceProcessing(false);
    std::shared_ptr<XmlNode> root;
    QList<XmlNode *> stack;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        // A document type can declare entities that expand to far more text than the part holds,
        // so a part with one is refused.
        case QXmlStreamReader::DTD:
            throw ReportError(QStringLiteral("Недопустимое содержимое книги (%1)").arg(partName));
        case QXmlStreamReader::StartElement: {
            std::shared_ptr<XmlNode> node = std::make_shared<XmlNode>();
            node->name = reader.qualifiedName().toString();
            node->attributes = reader.attributes();
            for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations()) {
                const QString prefix = ns.prefix().toString();
                node->attributes.append(prefix.isEmpty() ? QStringLiteral("xmlns")
                                                         : QStringLiteral("xmlns:") + prefix,
                                        ns.namespaceUri().toString());
            }
            if (stack.isEmpty())
                root = node;
            else
                stack.last()->children.append(node);
            stack.append(node.get());
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.removeLast();
            break;
        // Blanks between elements are only indentation and are dropped. Inside a t element, with
        // or without a prefix, they are text a user typed and must be kept.
        case QXmlStreamReader::Characters:
            if (!stack.isEmpty() && !reader.isWhitespace())
                stack.last()->text += reader.text();
            else if (!stack.isEmpty() && (stack.last()->name == QLatin1String("t") ||
                                          stack.last()->name.endsWith(QLatin1String(":t"))))
                stack.last()->text += reader.text(); // a text run of blanks
            break;
        default:
            break;
        }
    }
    // A reader error ends the loop above like a normal end, so it has to be asked for here.
    // Otherwise a part cut short would pass as a complete tree.
    if (reader.hasError() || !root)
        throw ReportError(
            QStringLiteral("Книга Excel повреждена (%1): %2").arg(partName, reader.errorString()));
    return root;
}

// Writes a node and, by calling itself, everything below it. The text goes out before the
// children, since the tree does not record where between them it stood.
void appendNode(QByteArray &out, const XmlNode &node)
{
    out += '<';
    out += node.name.toUtf8();
    for (const QXmlStreamAttribute &a : node.attributes) {
        out += ' ';
        out += a.qualifiedName().toUtf8();
        out += "=\"";
        appendEscaped(out, a.value().toString());
        out += '"';
    }
    if (node.text.isEmpty() && node.children.isEmpty()) {
        out += "/>";
        return;
    }
    out += '>';
    appendEscaped(out, node.text);
    for (const auto &child : node.children)
        appendNode(out, *child);
    out += "</";
    out += node.name.toUtf8();
    out += '>';
}

QByteArray writeXml(const XmlNode &root)
{
    QByteArray out("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    appendNode(out, root);
    return out;
}

// Serves element text and attribute values alike, which is why the double quote is escaped too.
// Text must come in unescaped, or its ampersands would be escaped twice.
void appendEscaped(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Going byte by byte is fine in UTF-8, as every byte of a longer character is 0x80 or above
    // and matches no case. The cast to unsigned below matters for them: as a signed char, 0xD0 is
    // -48 and would be dropped as a control character.
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // A parser turns a bare carriage return into a line feed, so it is written as a reference
        // to survive reading.
        case '\r':
            out += "&#13;";
            break;
        default:
            // Control characters other than tab and line feed are not
            // allowed in XML 1.0: they are dropped.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
                break;
            out += c;
        }
    }
}

} // namespace report::xlsx
