#pragma once
// The parts of an .xlsx workbook in memory: the zip members by name, plus a
// small element tree for the XML parts we edit (workbook, relations, content
// types). The sheet data is not kept as a tree: the filler streams it,
// compressed as it goes.
#include "XlsxZip.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamAttributes>
#include <memory>

namespace report::xlsx {

// Reads every member of a workbook. Throws ReportError (Russian text) when
// the file is missing, not a zip or has an oversized member. Member names
// never reach the file system: they are only written back into a new zip.
class Package {
public:
    static Package read(const QString &path);

    bool contains(const QString &name) const { return m_members.contains(name); }
    // A member's bytes; empty for one set already compressed.
    QByteArray member(const QString &name) const { return m_members.value(name); }
    void setMember(const QString &name, const QByteArray &bytes);
    void setMember(const QString &name, const Deflated &content);
    void removeMember(const QString &name);
    QStringList names() const { return m_order; }

    // Writes the workbook under a temporary name beside `path` and renames
    // it over `path` only when complete. Throws ReportError.
    void write(const QString &path) const;

private:
    QMap<QString, QByteArray> m_members;
    QMap<QString, Deflated> m_deflated;
    QStringList m_order;
};

// A plain element tree, enough to edit the small XML parts and write them
// back with their prefixes and namespace declarations as they were.
struct XmlNode {
    QString name;                    // qualified name as written ("definedName", "x14ac:dyDescent")
    QXmlStreamAttributes attributes; // including the xmlns declarations
    QString text;                    // character data of a leaf
    QList<std::shared_ptr<XmlNode>> children;

    XmlNode *child(const QString &childName) const;
    QList<XmlNode *> childrenNamed(const QString &childName) const;
    QString attribute(const QString &attributeName) const;
    void setAttribute(const QString &attributeName, const QString &value);
    void removeAttribute(const QString &attributeName);
    XmlNode &append(const QString &childName);
};

// Parses an XML part (no DTDs, no entities beyond the predefined ones).
// Throws ReportError when the part is malformed.
std::shared_ptr<XmlNode> parseXml(const QByteArray &bytes, const QString &partName);
QByteArray writeXml(const XmlNode &root);
// Appends one element with its subtree.
void appendNode(QByteArray &out, const XmlNode &node);

// Appends text escaped for XML character data or attribute values.
void appendEscaped(QByteArray &out, const QString &text);

} // namespace report::xlsx
