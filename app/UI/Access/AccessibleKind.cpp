#include "UI/Access/AccessibleKind.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

namespace {

const char *const roleProperty = "tandrelAccessibleRole";
const char *const hiddenProperty = "tandrelAccessibleHidden";

// A widget with the role asked for; a label keeps its text as its name.
class KindedWidget : public QAccessibleWidget
{
public:
    KindedWidget(QWidget *widget, QAccessible::Role role, bool hidden)
        : QAccessibleWidget(widget, role)
        , m_hidden(hidden)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            if (auto *label = qobject_cast<QLabel *>(widget()))
                text = label->text();
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (m_hidden) {
            state.invisible = true;
            state.offscreen = true;
        }
        return state;
    }

private:
    bool m_hidden;
};

// A label that shows only a picture and was given no name (a message box's
// icon, an empty screen's symbol) only decorates: a reader would say
// "image" and nothing more. A picture that tells something gets a name.
bool isUnnamedPicture(const QWidget *widget)
{
    const auto *label = qobject_cast<const QLabel *>(widget);
    return label && label->text().isEmpty() && label->accessibleName().isEmpty()
        && (!label->pixmap().isNull() || label->movie());
}

QAccessibleInterface *kindedFactory(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Asked once per class up the hierarchy: answer for the widget's own class only.
    if (!widget || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    QVariant role = widget->property(roleProperty);
    const bool hidden = widget->property(hiddenProperty).toBool() || isUnnamedPicture(widget);
    // A stack of pages without a name only holds what it shows: as a "layered
    // pane" a reader says so each time the keys pass into it (a screen
    // switch), before the control they land on. A filler it passes over.
    if (!role.isValid() && qobject_cast<QStackedWidget *>(widget) && widget->accessibleName().isEmpty())
        role = int(QAccessible::Client);
    if (!role.isValid() && !hidden)
        return nullptr;
    const auto kind = role.isValid()
        ? static_cast<QAccessible::Role>(role.toInt())
        : (qobject_cast<QLabel *>(widget) ? QAccessible::Graphic : QAccessible::Client);
    return new KindedWidget(widget, kind, hidden);
}

const char *const derivedDescriptionProperty = "tandrelPlainDescription";

// A tool tip written as rich text (escaped into <qt>…</qt> so it shows as
// written, say) would reach a screen reader as the widget's description,
// tags and entities read out. The description becomes the tool tip's plain
// text instead; a description set on purpose stays.
class PlainDescriptions : public QObject
{
public:
    using QObject::QObject;

private:
    // A reader opening an alert speaks its name, then the labels inside it
    // that label nothing, then its description: a description that only says
    // again what those labels show is heard twice. It goes; one that adds
    // words of its own stays, and the labels stay for review by line.
    static void sayAlertWordsOnce(QWidget *window)
    {
        if (!window || !window->isWindow() || window->accessibleDescription().isEmpty())
            return;
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(window);
        if (!read || read->role() != QAccessible::AlertMessage)
            return;
        QString rest = AccessibleKind::plainWords(window->accessibleDescription(), Qt::PlainText);
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (label->isHidden() || label->window() != window)
                continue;
            const QString shown = AccessibleKind::plainWords(label->text(), label->textFormat());
            if (!shown.isEmpty())
                rest.replace(shown, QString());
        }
        static const QRegularExpression wordless(QStringLiteral("^[\\s\\p{P}]*$"));
        if (wordless.match(rest).hasMatch())
            window->setAccessibleDescription(QString());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            sayAlertWordsOnce(static_cast<QWidget *>(watched));
        if (event->type() != QEvent::ToolTipChange || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QString given = widget->accessibleDescription();
        const QVariant derived = widget->property(derivedDescriptionProperty);
        if (!given.isEmpty() && (!derived.isValid() || derived.toString() != given))
            return false;
        const QString tip = widget->toolTip();
        if (!derived.isValid() && !Qt::mightBeRichText(tip))
            return false;
        const QString plain
            = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
        widget->setProperty(derivedDescriptionProperty, plain);
        widget->setAccessibleDescription(plain);
        return false;
    }
};

void installFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(kindedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

namespace AccessibleKind {

void setRole(QWidget *widget, QAccessible::Role role)
{
    installFactoryOnce();
    widget->setProperty(roleProperty, int(role));
}

void installRules()
{
    installFactoryOnce();
    // Once per application object (a class without its own meta object can't
    // be found among the application's children by type).
    static QPointer<PlainDescriptions> filter;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && (!filter || filter->parent() != app)) {
        filter = new PlainDescriptions(app);
        app->installEventFilter(filter);
    }
}

void hideDecoration(QWidget *widget)
{
    installFactoryOnce();
    widget->setProperty(hiddenProperty, true);
}

QString plainWords(const QString &text, Qt::TextFormat format)
{
    QString plain = text;
    if (format == Qt::MarkdownText) {
        QTextDocument document;
        document.setMarkdown(text);
        plain = document.toPlainText();
    } else if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        plain = QTextDocumentFragment::fromHtml(text).toPlainText();
    }
    // Break opportunities and joiners show nothing; a reader would spell them out or stop at them.
    static const QRegularExpression invisible(QStringLiteral("[\\x{00AD}\\x{200B}-\\x{200D}\\x{2060}\\x{FEFF}]"));
    plain.remove(invisible);
    return plain.simplified();
}

void nameAsShown(QLabel *label)
{
    const QString plain = plainWords(label->text(), label->textFormat());
    label->setAccessibleName(plain == label->text() ? QString() : plain);
}

} // namespace AccessibleKind
