/*
 * Answers requests for pictures through layers: a skin's replacement first, then a cached default,
 * then a fresh default taken from the icon theme or painted. Named requests go through icon() and
 * numbered ones through picture(), and both keep what they resolve in the same m_defaults cache.
 * Changes to the skin layer end in announce(), which emits changed() or leaves that to the end of
 * the outermost Batch. The binding functions and the combo filler listen to changed() and ask the
 * registry again. A name has to be passed to define() before it is bound, because define() itself
 * emits nothing.
 */
#include "IconRegistry.h"

#include "PaintedIcons.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>

namespace ui {

namespace {

using IconShape = painted::Shape;

// The theme the program ships with (Debian's breeze-icon-theme); the
// desktop's own theme comes first where it has a picture.
constexpr const char *FallbackTheme = "breeze";

// Builds the key shared by m_numbered and m_defaults from the enumerator's value and the index:
// picture 5 of Clients, the third enumerator, is "2/5". The slash keeps these keys apart from the
// named defaults, since icon() strips everything up to the last slash before it reads m_defaults.
QString listKey(PictureList list, int index)
{
    return QString::number(int(list)) + QLatin1Char('/') + QString::number(index);
}

// The first theme picture among the names; null when the theme has none.
QIcon fromTheme(std::initializer_list<const char *> names)
{
    // Order is preference: the search stops at the first name found, so the more specific name
    // goes first and a general one such as "folder" last.
    for (const char *name : names) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return {};
}

// The painted picture is an ordinary argument, so it is built before the theme is asked, even when
// the theme then wins. The cache in picture() limits that cost to the first request for each
// numbered picture.
QIcon themeOr(std::initializer_list<const char *> names, const QIcon &painted)
{
    const QIcon icon = fromTheme(names);
    return icon.isNull() ? painted : icon;
}

const QColor Female(230, 110, 160);
const QColor Male(60, 120, 210);
const QColor Neutral(120, 150, 90);

// The cases must cover 0 up to count(PictureList::Accounts) - 1. An index that count() admits but
// no case handles would come out as a null icon. Cases 0 and 1 also serve the article tree, and 0
// to 2 the client list, so a change to them shows there too.
QIcon accountPicture(int index)
{
    switch (index) {
    case 0:
        return themeOr({"folder"}, painted::shape(IconShape::Square, QColor(230, 180, 60)));
    case 1:
        return themeOr({"folder-open"}, painted::shape(IconShape::Square, QColor(240, 200, 90)));
    case 2:
        return themeOr({"folder-documents", "folder"},
                       painted::shape(IconShape::Square, QColor(200, 150, 40)));
    case 3:
        return themeOr({"dialog-ok", "checkbox"}, painted::shape(IconShape::Check, QColor(40, 150, 40)));
    case 4:
        return themeOr({"package", "archive-insert"},
                       painted::badge(QStringLiteral("▣"), QColor(150, 110, 60)));
    case 5:
        return themeOr({"view-financial-account-checking"},
                       painted::badge(QStringLiteral("Р"), QColor(70, 110, 160)));
    case 6:
        return themeOr({"view-currency-list"}, painted::badge(QStringLiteral("¤"), QColor(60, 140, 120)));
    case 7:
        return themeOr({"emblem-favorite", "rating"}, painted::shape(IconShape::Star, QColor(240, 190, 30)));
    case 8:
        return themeOr({"view-financial-account-cash"},
                       painted::badge(QStringLiteral("₽"), QColor(70, 150, 70)));
    case 9:
        return themeOr({"wallet-open"}, painted::badge(QStringLiteral("К"), QColor(140, 90, 50)));
    case 10:
        return themeOr({"wallet-closed"}, painted::badge(QStringLiteral("П"), QColor(110, 70, 40)));
    // Indices 11 to 17 skip the theme and are painted under every theme.
    case 11:
        return painted::badge(QStringLiteral("₽"), QColor(40, 120, 200));
    case 12:
        return painted::badge(QStringLiteral("VISA"), QColor(26, 31, 113));
    case 13:
        return painted::badge(QStringLiteral("MC"), QColor(235, 0, 27));
    case 14:
        return painted::badge(QStringLiteral("$"), QColor(40, 130, 60));
    case 15:
        return painted::badge(QStringLiteral("€"), QColor(0, 51, 153));
    case 16:
        return painted::badge(QStringLiteral("WM"), QColor(0, 102, 178));
    case 17:
        return painted::badge(QStringLiteral("Я"), QColor(255, 204, 0), Qt::black);
    case 18:
        return themeOr({"view-financial-account-savings"},
                       painted::shape(IconShape::Disc, QColor(240, 150, 170)));
    case 19:
        return themeOr({"view-financial-account-closed", "object-locked"},
                       painted::shape(IconShape::Ring, Qt::gray));
    default:
        return {};
    }
}

QIcon clientPicture(int index)
{
    switch (index) {
    // The first three pictures are borrowed from the account list, so the folders look the same in
    // both.
    case 0:
        return accountPicture(0);
    case 1:
        return accountPicture(1);
    case 2:
        return accountPicture(2);
    case 3:
        return themeOr({"dialog-ok"}, painted::shape(IconShape::Check, QColor(40, 150, 40)));
    case 4:
        return themeOr({"im-user-online", "user-online"}, painted::people(QColor(60, 180, 60)));
    case 5:
        return painted::people(Female);
    case 6:
        return painted::people(Male);
    case 7:
        return themeOr({"view-bank"}, painted::badge(QStringLiteral("ООО"), QColor(90, 90, 120)));
    case 8:
        // A factor of 120 divides the colour's brightness by 1.2, here from 210 to 175, which sets
        // this figure apart from the one at index 6.
        return painted::people(Male.darker(120));
    case 9:
        return painted::people(Female.darker(120));
    case 10:
        return painted::people(Male, 1, true);
    case 11:
        return painted::people(Female, 1, true);
    case 12:
        return painted::people(Neutral, 2);
    case 13:
        return painted::people(QColor(230, 140, 40), 3);
    case 14:
        return themeOr({"object-locked"}, painted::shape(IconShape::Ring, Qt::gray));
    default:
        return {};
    }
}

// Only index 3 asks the theme. The arrows and the plus and minus signs are painted, so their green
// and red stay the same whatever theme is in use.
QIcon operationKindPicture(int index)
{
    switch (index) {
    case 0:
        return painted::shape(IconShape::Ring, QColor(180, 180, 180));
    case 1:
        return painted::shape(IconShape::ArrowUp, QColor(30, 150, 40));
    case 2:
        return painted::shape(IconShape::ArrowDown, QColor(210, 40, 40));
    case 3:
        return themeOr({"exchange-positions"}, painted::shape(IconShape::Diamond, QColor(40, 90, 200)));
    case 4:
        return painted::shape(IconShape::Plus, QColor(30, 150, 40));
    case 5:
        return painted::shape(IconShape::Minus, QColor(210, 40, 40));
    default:
        return {};
    }
}

// Where the theme has no picture, indices 1 and 4 are both painted as triangles and only the
// colour, green or orange, tells them apart.
QIcon projectStatePicture(int index)
{
    switch (index) {
    case 0:
        return painted::shape(IconShape::Ring, QColor(160, 160, 160));
    case 1:
        return themeOr({"media-playback-start"}, painted::shape(IconShape::Triangle, QColor(40, 150, 40)));
    case 2:
        return themeOr({"mail-reply-sender"}, painted::shape(IconShape::ArrowUp, QColor(40, 110, 220)));
    case 3:
        return themeOr({"appointment-soon", "chronometer"},
                       painted::shape(IconShape::Clock, QColor(40, 110, 220)));
    case 4:
        return themeOr({"dialog-warning"}, painted::shape(IconShape::Triangle, QColor(240, 160, 20)));
    case 5:
        return themeOr({"dialog-ok"}, painted::shape(IconShape::Check, QColor(40, 150, 40)));
    case 6:
        return themeOr({"help-contextual", "question"},
                       painted::badge(QStringLiteral("?"), QColor(120, 120, 120)));
    case 7:
        return themeOr({"emblem-important", "dialog-error"},
                       painted::badge(QStringLiteral("!"), QColor(220, 40, 40)));
    case 8:
        return themeOr({"object-locked"}, painted::shape(IconShape::Square, Qt::gray));
    default:
        return {};
    }
}

} // namespace

// The registry is created on the first call and never deleted, so its icons are not torn down
// during static destruction, when the application object may already be gone. References to it
// therefore stay valid until the process ends.
IconRegistry &IconRegistry::instance()
{
    static IconRegistry *registry = new IconRegistry;
    return *registry;
}

IconRegistry::IconRegistry()
{
    setObjectName(QStringLiteral("IconRegistry"));
    // Names the desktop's theme lacks are looked up in the shipped one; a run
    // without any desktop theme (a bare X server, the tests) uses it outright.
    QIcon::setFallbackThemeName(QString::fromLatin1(FallbackTheme));
    // The name "hicolor" counts as no theme, because it is the common base that icon themes fall
    // back on and not a desktop's own choice.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(QString::fromLatin1(FallbackTheme));
}

// Defining a name again replaces its definition, and dropping the cached default makes the next
// icon() call resolve the new one. Widgets already bound keep their old picture until the next
// changed(). Use the bare last part as the name: icon() reduces "PanelTop/Insert" to "Insert"
// before it looks at definitions.
void IconRegistry::define(const QString &name, const QStringList &themeNames, const QString &badge)
{
    m_definitions.insert(name, {themeNames, badge});
    m_defaults.remove(name);
}

// Compares the exact name and does not strip a path as icon() does: with only "Insert" defined,
// "PanelTop/Insert" gives false here although icon() finds a picture for it. Skin replacements are
// not considered.
bool IconRegistry::isDefined(const QString &name) const
{
    return m_definitions.contains(name);
}

QIcon IconRegistry::icon(const QString &name) const
{
    // The full name is tried in the skin first, so a skin can change "PanelTop/Insert" alone and
    // leave "Insert" elsewhere as it was.
    if (const auto it = m_named.constFind(name); it != m_named.cend())
        return *it;
    // The part after the last slash holds no further slash, so this recurses only once. The second
    // pass asks the skin again, now for the short name, and caches a default under that name,
    // which all prefixes then share.
    if (const int slash = name.lastIndexOf(QLatin1Char('/')); slash >= 0)
        return icon(name.mid(slash + 1));
    if (const auto it = m_defaults.constFind(name); it != m_defaults.cend())
        return *it;
    const auto definition = m_definitions.constFind(name);
    // An unknown name is not cached.
    if (definition == m_definitions.cend())
        return {};
    QIcon resolved;
    // Each pass overwrites the result, so after the loop it is null exactly when no listed theme
    // name was found, or when the list is empty.
    for (const QString &themeName : definition->themeNames) {
        resolved = QIcon::fromTheme(themeName);
        if (!resolved.isNull())
            break;
    }
    if (resolved.isNull()) {
        // Without a badge text the first letter of the name stands in: "btFile" gives "B".
        const QString text = definition->badge.isEmpty() ? name.left(1).toUpper() : definition->badge;
        resolved = painted::badge(text, QColor(90, 110, 140));
    }
    m_defaults.insert(name, resolved);
    return resolved;
}

// These numbers are the bounds for picture(), replace() and fillPictureCombo(), so they must grow
// together with the cases that draw each list. The switch has no default, which lets a compiler
// warn about a new enumerator left out here. A value outside the enum yields 0, so every index is
// refused for it.
int IconRegistry::count(PictureList list)
{
    switch (list) {
    case PictureList::Marks:
        return 51;
    case PictureList::Accounts:
        return 20;
    case PictureList::Clients:
        return 15;
    case PictureList::OperationKind:
        return 6;
    case PictureList::PlanMark:
        return 2;
    case PictureList::ArticleTree:
        return 5;
    case PictureList::ProjectType:
        return 2;
    case PictureList::ProjectState:
        return 9;
    }
    return 0;
}

QIcon IconRegistry::picture(PictureList list, int index) const
{
    // The drawing functions below rely on this check; some of them give a picture for any index
    // they do not list.
    if (index < 0 || index >= count(list))
        return {};
    const QString key = listKey(list, index);
    if (const auto it = m_numbered.constFind(key); it != m_numbered.cend())
        return *it;
    if (const auto it = m_defaults.constFind(key); it != m_defaults.cend())
        return *it;
    const QIcon resolved = defaultPicture(list, index);
    m_defaults.insert(key, resolved);
    return resolved;
}

// Expects an index already checked by picture(). The two-picture lists treat everything but 0 as
// the second picture, and the article tree's default branch stands for index 4.
QIcon IconRegistry::defaultPicture(PictureList list, int index) const
{
    switch (list) {
    case PictureList::Marks:
        return painted::mark(index);
    case PictureList::Accounts:
        return accountPicture(index);
    case PictureList::Clients:
        return clientPicture(index);
    case PictureList::OperationKind:
        return operationKindPicture(index);
    case PictureList::PlanMark:
        return index == 0 ? painted::shape(IconShape::Check, QColor(40, 150, 40))
                          : painted::shape(IconShape::Clock, QColor(40, 110, 220));
    case PictureList::ArticleTree:
        switch (index) {
        case 0:
            return accountPicture(0);
        case 1:
            return accountPicture(1);
        case 2:
            return themeOr({"view-financial-category", "text-x-generic"},
                           painted::shape(IconShape::Square, Qt::gray));
        case 3:
            return themeOr({"dialog-ok"}, painted::shape(IconShape::Check, QColor(40, 150, 40)));
        default:
            return themeOr({"folder-root", "folder-home", "folder"},
                           painted::shape(IconShape::Square, Qt::darkGray));
        }
    case PictureList::ProjectType:
        return index == 0 ? themeOr({"view-financial-account-loan"},
                                    painted::badge(QStringLiteral("Д"), Qt::darkRed))
                          : themeOr({"view-financial-account-investment"},
                                    painted::badge(QStringLiteral("Б"), Qt::darkGreen));
    case PictureList::ProjectState:
        return projectStatePicture(index);
    }
    return {};
}

// A null icon removes the replacement. The cached default was never touched, so it shows again
// without being resolved anew.
void IconRegistry::replace(const QString &name, const QIcon &icon)
{
    if (icon.isNull())
        m_named.remove(name);
    else
        m_named.insert(name, icon);
    announce();
}

void IconRegistry::replace(PictureList list, int index, const QIcon &icon)
{
    // An index outside the list is ignored and announces nothing.
    if (index < 0 || index >= count(list))
        return;
    if (icon.isNull())
        m_numbered.remove(listKey(list, index));
    else
        m_numbered.insert(listKey(list, index), icon);
    announce();
}

void IconRegistry::clearReplacements()
{
    // With no skin laid there is nothing to change, so listeners are spared a needless refresh.
    if (m_named.isEmpty() && m_numbered.isEmpty())
        return;
    m_named.clear();
    m_numbered.clear();
    announce();
}

// Every change to the skin layer passes through here. Inside a Batch it only notes that something
// changed, so clearing a skin and laying twenty new pictures leads to one changed().
void IconRegistry::announce()
{
    if (m_batch > 0) {
        m_pending = true;
        return;
    }
    emit changed();
}

IconRegistry::Batch::Batch(IconRegistry &registry) : m_registry(registry)
{
    // A counter and not a flag, so batches can nest: with two open, the end of the inner one takes
    // it from 2 to 1 and stays silent.
    ++m_registry.m_batch;
}

IconRegistry::Batch::~Batch()
{
    // A batch in which nothing changed emits nothing. The pending flag is cleared before the
    // signal because a slot may open a Batch of its own; with the flag still set, the end of that
    // one would emit again.
    if (--m_registry.m_batch == 0 && m_registry.m_pending) {
        m_registry.m_pending = false;
        emit m_registry.changed();
    }
}

// The box should be empty beforehand and keep its order afterwards, because the refresh takes the
// row number as the picture number. Each call appends items and adds another connection.
void fillPictureCombo(QComboBox *box, PictureList list)
{
    const int count = IconRegistry::count(list);
    for (int index = 0; index < count; ++index)
        box->addItem(icons().picture(list, index), QString::number(index), index);
    // Passing the box as context ends the connection when the box is destroyed, so the captured
    // pointer is not used after that.
    QObject::connect(&icons(), &IconRegistry::changed, box, [box, list] {
        // Both limits are checked because rows may have been added or removed since the filling.
        // Only the icons are set, so texts, item data and the selection stay.
        for (int index = 0; index < box->count() && index < IconRegistry::count(list); ++index)
            box->setItemIcon(index, icons().picture(list, index));
    });
}

void bindIcon(QAction *action, const QString &name)
{
    if (!action)
        return;
    // A second binding replaces the first.
    QObject::disconnect(action->property("ledgoraIconBinding").value<QMetaObject::Connection>());
    action->setIcon(icons().icon(name));
    const QPointer<QAction> guard(action);
    const QMetaObject::Connection connection =
        QObject::connect(&icons(), &IconRegistry::changed, action, [guard, name] {
            if (guard)
                guard->setIcon(icons().icon(name));
        });
    // The connection is stored on the action itself, where the next bindIcon() call finds it and
    // disconnects it.
    action->setProperty("ledgoraIconBinding", QVariant::fromValue(connection));
    action->setProperty("ledgoraIconName", name);
}

void bindIcon(QAbstractButton *button, const QString &name)
{
    if (!button)
        return;
    // On a first binding the property does not exist, so this yields an empty connection and
    // disconnecting it does nothing. On a later one it stops the old lambda, which would otherwise
    // set the former name's icon again at each change.
    QObject::disconnect(button->property("ledgoraIconBinding").value<QMetaObject::Connection>());
    button->setIcon(icons().icon(name));
    const QMetaObject::Connection connection = QObject::connect(
        &icons(), &IconRegistry::changed, button, [button, name] { button->setIcon(icons().icon(name)); });
    button->setProperty("ledgoraIconBinding", QVariant::fromValue(connection));
    button->setProperty("ledgoraIconName", name);
}

// Needs a running GUI application, since the result is built from a QPixmap. The null icon for an
// unreadable file, passed on to replace(), removes that replacement and so leaves the default
// showing.
QIcon loadMaskedPicture(const QString &path)
{
    QImageReader reader(path);
    // The format is taken from the file's content and not its extension, so a PNG saved under a
    // .bmp name still loads.
    reader.setDecideFormatFromContent(true);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Magenta is the skins' transparent colour; a PNG's own alpha stays.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        // The cast to QRgb holds only because the image was converted to 32 bits per pixel above;
        // a palette or 24-bit BMP has a different line layout.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, so magenta matches at any opacity: 0xffff00ff becomes
            // 0x00ff00ff. The match is exact, and a near shade such as 0xffff01ff stays visible.
            if ((line[x] & 0x00ffffffu) == 0x00ff00ffu)
                line[x] = 0;
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

} // namespace ui
