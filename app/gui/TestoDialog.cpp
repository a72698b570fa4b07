/*
 * A dialog that edits app::TextSettings with an offscreen-rendered preview, and the two commands
 * that open it. The constructor builds the controls from the settings; every change calls
 * ReadControls, which copies all controls back into m_settings, and sets dirty flags. While the
 * dialog is shown, a 50 ms timer calls RefreshPreview, which redraws only when a flag is set. The
 * preview renders into its own offscreen context at twice the size, reads the pixels back and
 * scales them down into a label, with the toolkit's current GL context set aside around each use.
 * InstallTextCommands registers add and edit handlers that run the dialog and keep the last
 * accepted settings for the next add.
 */
#include "app/gui/TestoDialog.h"

#include "app/core/CommandEngine.h"
#include "app/core/CommandTable.h"
#include "app/gui/ColorStatic.h"
#include "app/gui/DialogControl.h"
#include "imaging/Image.h"
#include "model/FontList.h"
#include "render/D3DImage.h"
#include "render/D3DObj.h"
#include "render/D3DText.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

// The light direction: a circle with a line from its centre towards the
// angle, 0 degrees pointing right and angles counted counter-clockwise. A
// click or a drag points it at the pointer.
class CAnglePicker : public QWidget {
    Q_OBJECT
public:
    explicit CAnglePicker(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(48, 48);
    }
    float Angle() const { return m_angle; }
    void SetAngle(float degrees)
    {
        m_angle = degrees;
        update();
    }

signals:
    void angleChanged(float degrees);

protected:
    // Widget y grows downwards, so the line's end uses -sin and 90 degrees points up.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(palette().color(QPalette::WindowText));
        p.setBrush(palette().color(QPalette::Base));
        p.drawEllipse(r);
        const double a = double(m_angle) * std::numbers::pi / 180.0;
        const QPointF c = r.center();
        p.drawLine(c, c + QPointF(std::cos(a) * r.width() / 2, -std::sin(a) * r.height() / 2));
    }
    // A press with any button points the line; a move needs the left button held.
    void mousePressEvent(QMouseEvent* e) override { PointAt(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton)
            PointAt(e->position());
    }

private:
    void PointAt(const QPointF& at)
    {
        const QPointF d = at - QRectF(rect()).center();
        // A point exactly at the centre has no direction and leaves the angle alone.
        if (d.isNull())
            return;
        // atan2 of -dy makes counter-clockwise angles positive; example: a point straight above
        // the centre gives 90, and one straight below gives -90, which becomes 270.
        double deg = std::atan2(-d.y(), d.x()) * 180.0 / std::numbers::pi;
        if (deg < 0)
            deg += 360.0;
        // Rounded to tenths to match the spin box's one decimal; 359.96 rounds to 360.0, which
        // wraps to 0.
        m_angle = float(std::round(deg * 10.0) / 10.0);
        if (m_angle >= 360.0f)
            m_angle = 0.0f;
        update();
        emit angleChanged(m_angle);
    }
    float m_angle = 0.0f;
};

namespace {

using dlg::Named;

// The settings keep colours with red in the low byte and blue in bits 16..23; example: 0x0000FF
// gives pure red.
QColor FromBgr(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
uint32_t ToBgr(const QColor& c) { return uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16); }

// The edit control's text keeps carriage return and line feed between lines, as the file does.
QString ToEdit(const std::string& text) { return QString::fromStdString(text).replace(QStringLiteral("\r\n"), "\n"); }
// Existing CRLF pairs are first folded to LF, so they do not become CR CR LF; every LF then comes
// out as CRLF.
std::string FromEdit(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t.toStdString();
}

// The depth: the edit takes 0 to 200, its arrows stop at 100.
class CDepthSpin : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Steps clamp to 0..100 while the box's range goes to 200, so stepping up from a typed 150
    // gives 100.
    void stepBy(int steps) override { setValue(std::clamp(value() + steps, 0, kArrowMax)); }

protected:
    // Up is enabled only below 100, down only above 0.
    StepEnabled stepEnabled() const override
    {
        StepEnabled e = StepNone;
        if (value() > 0)
            e |= StepDownEnabled;
        if (value() < kArrowMax)
            e |= StepUpEnabled;
        return e;
    }

private:
    static constexpr int kArrowMax = 100;
};

QSpinBox* Spin(QWidget* parent, int id, int lo, int hi)
{
    auto* s = Named(new QSpinBox(parent), id);
    s->setRange(lo, hi);
    return s;
}

// The toolkit's GL context (the page view's) is set aside while the
// preview's own offscreen context draws, and made current again after: a
// thread has one current context, and one of another kind cannot be made
// current over it.
class CToolkitContextAside {
public:
    // Takes the thread's current context and its surface, then releases the context; the
    // destructor makes it current again only if both were found.
    CToolkitContextAside()
        : m_context(QOpenGLContext::currentContext())
        , m_surface(m_context ? m_context->surface() : nullptr)
    {
        if (m_context)
            m_context->doneCurrent();
    }
    ~CToolkitContextAside()
    {
        if (m_context && m_surface)
            m_context->makeCurrent(m_surface);
    }
    CToolkitContextAside(const CToolkitContextAside&) = delete;
    CToolkitContextAside& operator=(const CToolkitContextAside&) = delete;

private:
    QOpenGLContext* m_context;
    QSurface* m_surface;
};

constexpr int kPreviewWidth = 480;
constexpr int kPreviewHeight = 180;
// The preview is drawn this many times larger and scaled down smoothly, so
// the letters' edges are not jagged.
constexpr int kPreviewSamples = 2;

} // namespace

CTestoDialog::CTestoDialog(const app::TextSettings& settings, const model::CFontList& knownFonts, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setWindowTitle(res::Text(res::IDS_DLG_TEXT));
    auto* grid = new QGridLayout();

    m_text = Named(new QPlainTextEdit(this), IDC_TEXT);
    m_text->setPlainText(ToEdit(m_settings.text));
    // Tab moves the focus instead of typing a tab into the text.
    m_text->setTabChangesFocus(true);
    m_text->setFixedHeight(64);
    auto* textLabel = new QLabel(res::Text(res::IDS_TEXT_LABEL_TEXT), this);
    textLabel->setBuddy(m_text);
    grid->addWidget(textLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(m_text, 0, 1, 1, 3);

    // Faces: the installed families; the lab's unknown ones greyed and said so.
    m_faces = Named(new QListWidget(this), IDC_FACES);
    QStringList families = QFontDatabase::families();
    const QString current = QString::fromStdString(m_settings.face);
    // A face that is not installed is still listed, first, so the current setting can be selected
    // and kept.
    if (!current.isEmpty() && !families.contains(current))
        families.prepend(current);
    for (const QString& family : families) {
        auto* item = new QListWidgetItem(family, m_faces);
        // An empty known list marks nothing unknown; otherwise a family is unknown when the list
        // does not know it, and the flag is stored on the item under kUnknownToLabRole.
        const bool unknown = knownFonts.Size() > 0 && !knownFonts.Knows(family.toStdString());
        item->setData(kUnknownToLabRole, unknown);
        if (unknown) {
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            item->setToolTip(res::Text(res::IDS_TEXT_UNKNOWN_FONT));
            QFont f = item->font();
            f.setItalic(true);
            item->setFont(f);
        }
        // If the face is not listed, no row is current and ReadControls keeps the old face.
        if (family == current)
            m_faces->setCurrentItem(item);
    }
    auto* faceLabel = new QLabel(res::Text(res::IDS_TEXT_LABEL_FONT), this);
    faceLabel->setBuddy(m_faces);
    m_styles = Named(new QListWidget(this), IDC_STYLES);
    for (int id : {res::IDS_TEXT_STYLE_REGULAR, res::IDS_TEXT_STYLE_ITALIC, res::IDS_TEXT_STYLE_BOLD,
                   res::IDS_TEXT_STYLE_BOLD_ITALIC})
        m_styles->addItem(res::Text(id));
    m_styles->setCurrentRow(m_settings.StyleIndex());
    auto* styleLabel = new QLabel(res::Text(res::IDS_TEXT_LABEL_STYLE), this);
    styleLabel->setBuddy(m_styles);
    grid->addWidget(faceLabel, 1, 0, 1, 2);
    grid->addWidget(styleLabel, 1, 2, 1, 2);
    grid->addWidget(m_faces, 2, 0, 1, 2);
    grid->addWidget(m_styles, 2, 2, 1, 2);

    m_diffuse = Named(new CColorStatic(this), IDC_DIFFUSE);
    m_diffuse->SetBackgroundColor(FromBgr(m_settings.diffuse));
    m_specular = Named(new CColorStatic(this), IDC_SPECULAR);
    m_specular->SetBackgroundColor(FromBgr(m_settings.specular));
    // Labels on the left of their fields; the fields keep their own width.
    auto row = [this, grid](int r, int c, int textId, QWidget* field) {
        auto* label = new QLabel(res::Text(textId), this);
        label->setBuddy(field);
        grid->addWidget(label, r, c);
        grid->addWidget(field, r, c + 1, Qt::AlignLeft);
    };
    row(3, 0, res::IDS_TEXT_DIFFUSE, m_diffuse);
    row(3, 2, res::IDS_TEXT_SPECULAR, m_specular);

    // The depth uses CDepthSpin: typed values reach 200 and arrow steps stop at 100.
    m_depth = Named(new CDepthSpin(this), IDC_DEPTH);
    m_depth->setRange(0, 200);
    m_depth->setValue(m_settings.depth);
    m_rotation = Spin(this, IDC_ROTATION, -90, 90);
    m_rotation->setValue(m_settings.rotation);
    m_highlights = Spin(this, IDC_HIGHLIGHTS, 0, 100);
    m_highlights->setValue(m_settings.highlights);
    m_lightDistance = Spin(this, IDC_LIGHT_DISTANCE, 0, 1000);
    m_lightDistance->setValue(m_settings.lightDistance);
    for (QSpinBox* spin : {m_depth, m_rotation, m_highlights, m_lightDistance})
        spin->setFixedWidth(90);
    row(4, 0, res::IDS_TEXT_DEPTH, m_depth);
    row(4, 2, res::IDS_TEXT_ROTATION, m_rotation);
    row(5, 0, res::IDS_TEXT_HIGHLIGHTS, m_highlights);

    auto* light = new QHBoxLayout();
    m_angle = Named(new CAnglePicker(this), IDC_ANGLE);
    m_angle->SetAngle(m_settings.lightAngle);
    m_angleValue = Named(new QDoubleSpinBox(this), IDC_ANGLE_VALUE);
    m_angleValue->setRange(0.0, 359.9);
    m_angleValue->setDecimals(1);
    m_angleValue->setValue(m_settings.lightAngle);
    // The hidden spin box holds the angle that ReadControls and ShowAngle read; the picker writes
    // into it, and its valueChanged drives the picker, the label and the settings.
    m_angleValue->hide();
    m_shadow = Named(new QCheckBox(res::Text(res::IDS_TEXT_SHADOW), this), IDC_SHADOW);
    m_shadow->setChecked(m_settings.shadow);
    m_shadowColor = Named(new CColorStatic(this), IDC_SHADOW_COLOR);
    m_shadowColor->SetBackgroundColor(FromBgr(m_settings.shadowColor));
    m_angleLabel = new QLabel(this);
    // Wide enough for the widest angle, so the label does not resize the layout as the angle
    // changes.
    m_angleLabel->setMinimumWidth(m_angleLabel->fontMetrics().horizontalAdvance(QStringLiteral("359,9\u00B0 ")));
    ShowAngle();
    row(6, 0, res::IDS_TEXT_LIGHT, m_lightDistance);
    light->addWidget(m_angle);
    light->addWidget(m_angleLabel);
    light->addStretch(1);
    grid->addLayout(light, 6, 2, 1, 2);
    auto* shadow = new QHBoxLayout();
    shadow->addWidget(m_shadow);
    shadow->addWidget(m_shadowColor);
    shadow->addStretch(1);
    grid->addLayout(shadow, 5, 2, 1, 2);

    m_preview = Named(new QLabel(this), IDC_PREVIEW);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Frame widths are added so the inside is exactly the preview size.
    m_preview->setFixedSize(kPreviewWidth + 2 * m_preview->frameWidth(), kPreviewHeight + 2 * m_preview->frameWidth());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(res::Text(res::IDS_BUTTON_OK));
    buttons->button(QDialogButtonBox::Cancel)->setText(res::Text(res::IDS_BUTTON_CANCEL));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    column->addWidget(buttons);

    // Text and font changes rebuild the preview's mesh; the rest only its properties.
    auto rebuild = [this] {
        ReadControls();
        m_meshDirty = true;
        m_previewDirty = true;
    };
    auto update = [this] {
        ReadControls();
        m_previewDirty = true;
    };
    connect(m_text, &QPlainTextEdit::textChanged, this, rebuild);
    connect(m_faces, &QListWidget::currentRowChanged, this, rebuild);
    connect(m_styles, &QListWidget::currentRowChanged, this, rebuild);
    for (QSpinBox* s : {m_depth, m_rotation, m_highlights, m_lightDistance})
        connect(s, &QSpinBox::valueChanged, this, update);
    connect(m_shadow, &QCheckBox::toggled, this, update);
    // The picker only sets the spin box; SetAngle does not emit angleChanged, so the round trip
    // through valueChanged ends at the picker.
    connect(m_angle, &CAnglePicker::angleChanged, this, [this](float deg) { m_angleValue->setValue(deg); });
    connect(m_angleValue, &QDoubleSpinBox::valueChanged, this, [this, update](double deg) {
        m_angle->SetAngle(float(deg));
        ShowAngle();
        update();
    });
    for (CColorStatic* swatch : {m_diffuse, m_specular, m_shadowColor})
        connect(swatch, &CColorStatic::colorChosen, this, update);

    m_timer = new QTimer(this);
    // 50 ms ticks gather several quick changes into one redraw.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, &CTestoDialog::RefreshPreview);
}

// The toolkit context is set aside first; the mesh is released while the preview's context is
// current, then the device. If making it current fails, m_previewText is left to the member
// destructors.
CTestoDialog::~CTestoDialog()
{
    // The preview's GL objects go with its own context.
    CToolkitContextAside aside;
    if (m_rc && m_rc->MakeCurrent()) {
        m_previewText.reset();
        m_rc->ReleaseDevice();
    }
}

void CTestoDialog::ReadControls()
{
    m_settings.text = FromEdit(m_text->toPlainText());
    // Face and style change only when a row is selected; otherwise the previous values stay.
    if (QListWidgetItem* item = m_faces->currentItem())
        m_settings.face = item->text().toStdString();
    if (m_styles->currentRow() >= 0)
        m_settings.SetStyleIndex(m_styles->currentRow());
    m_settings.diffuse = ToBgr(m_diffuse->BackgroundColor());
    m_settings.specular = ToBgr(m_specular->BackgroundColor());
    m_settings.shadowColor = ToBgr(m_shadowColor->BackgroundColor());
    m_settings.depth = m_depth->value();
    m_settings.rotation = m_rotation->value();
    m_settings.highlights = m_highlights->value();
    m_settings.lightDistance = m_lightDistance->value();
    // The angle is read from the hidden spin box, not from the picker.
    m_settings.lightAngle = float(m_angleValue->value());
    m_settings.shadow = m_shadow->isChecked();
}

void CTestoDialog::accept()
{
    // Read once more on OK, so Settings() holds the final control values even if no change signal
    // came.
    ReadControls();
    QDialog::accept();
}

void CTestoDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show rebuilds the mesh and draws at once instead of waiting for the first tick.
    m_meshDirty = m_previewDirty = true;
    RefreshPreview();
    m_timer->start();
}

void CTestoDialog::hideEvent(QHideEvent* event)
{
    // Stopped so no redraws happen while the dialog is hidden.
    m_timer->stop();
    QDialog::hideEvent(event);
}

void CTestoDialog::ShowAngle()
{
    m_angleLabel->setText(QLocale().toString(m_angleValue->value(), 'f', 1) + QChar(0x00B0));
}

void CTestoDialog::RebuildPreviewText()
{
    m_previewText->BuildMesh(m_settings.text, render::FaceRequestOf(app::FontOf(m_settings)));
}

void CTestoDialog::UpdatePreviewProperties()
{
    // The text at the centre, half the preview's height, as it will look
    // (its light, shadow and colours), without its page placement.
    treeNode::CTestoTreeNode probe(nullptr);
    app::ApplySettings(m_settings, probe);
    probe.SetPosition(0.0f, 0.0f);
    // Half the preview high; a long line is made smaller so it is seen whole.
    const float room = 0.94f * float(kPreviewWidth) / float(kPreviewHeight);
    const float width = m_previewText->Width();
    const float scale = width * 0.5f > room ? room / width : 0.5f;
    probe.SetScale(scale, scale);
    probe.SetRotation(0.0f);
    m_previewText->SetFromNode(probe);
}

void CTestoDialog::RefreshPreview()
{
    // With nothing changed, a timer tick returns here.
    if (!m_previewDirty && !m_meshDirty)
        return;
    CToolkitContextAside aside;
    // Created on first use; on failure a message replaces the picture and the flags are cleared,
    // and m_rc stays set, so creation is not tried again.
    if (!m_rc) {
        m_rc = std::make_unique<render::CD3DObj>();
        std::string why;
        if (!m_rc->CreateOffscreen(kPreviewWidth * kPreviewSamples, kPreviewHeight * kPreviewSamples, &why)) {
            qWarning("text preview: %s", why.c_str());
            m_preview->setText(res::Text(res::IDS_TEXT_NO_PREVIEW));
            m_previewDirty = m_meshDirty = false;
            return;
        }
        m_rc->SetZoom(1.0f, 1.0f);
        m_previewText = std::make_unique<render::CD3DText>(m_rc.get());
    }
    // The flags stay set when the context cannot be made current, so the next tick tries again.
    if (!m_rc->HasDevice() || !m_rc->MakeCurrent())
        return;
    // The mesh is rebuilt before the properties, since UpdatePreviewProperties scales by the
    // mesh's width.
    if (m_meshDirty)
        RebuildPreviewText();
    UpdatePreviewProperties();
    m_rc->ResetStencilLevels();
    // The whole target is cleared before each draw, so no earlier text remains.
    m_rc->Clear(0xFFFFFFFF);
    m_previewText->Draw(render::kDrawNormal);
    imaging::CImage shot;
    if (m_rc->ReadBack(shot)) {
        // QImage wraps shot's bits without copying, so the mirrored copy must be made while shot
        // is alive.
        QImage img(reinterpret_cast<const uchar*>(shot.Bits()), shot.Width(), shot.Height(), shot.RowBytes(),
                   QImage::Format_ARGB32);
        // Flipped top to bottom, converted to a format without alpha and scaled from 960 by 360
        // down to 480 by 180 with smoothing.
        m_previewImage =
                img.mirrored(false, true)
                        .convertToFormat(QImage::Format_RGB32)
                        .scaled(kPreviewWidth, kPreviewHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_preview->setPixmap(QPixmap::fromImage(m_previewImage));
    }
    // Released so the context restored by aside can be made current.
    m_rc->DoneCurrent();
    m_meshDirty = m_previewDirty = false;
}

void InstallTextCommands(app::CommandEngine& engine, QWidget* parent,
                         std::function<const model::CFontList&()> knownFonts)
{
    // One set of settings for the whole session: the last use is offered again.
    auto kept = std::make_shared<app::TextSettings>();
    auto run = [parent, knownFonts](app::TextSettings& settings) {
        // An empty list when no source is given, so no face is greyed.
        static const model::CFontList kNone;
        CTestoDialog dlg(settings, knownFonts ? knownFonts() : kNone, parent);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        // The settings are written back only on OK; cancel leaves the caller's copy unchanged.
        settings = dlg.Settings();
        return true;
    };
    // The handlers capture engine by reference, so it must outlive them.
    engine.SetHandler(app::ID_TEXT_ADD, [&engine, kept, run] {
        treeNode::CPaginaTreeNode* page = engine.CurrentPage();
        if (!page)
            return;
        app::TextSettings s = *kept;
        // Each new text starts from the last accepted settings but with the default new-text
        // string.
        s.text = res::Text(res::IDS_TEXT_NEW).toStdString();
        if (!run(s))
            return;
        *kept = s;
        app::AddText(*page, s);
    });
    engine.SetHandler(app::ID_TEXT_EDIT, [&engine, kept, run] {
        treeNode::CPaginaTreeNode* page = engine.CurrentPage();
        treeNode::CTestoTreeNode* node = page ? app::EditableText(*page) : nullptr;
        if (!node)
            return;
        // An edit starts from the node's own settings, and an accepted edit also becomes the
        // starting point for the next add.
        app::TextSettings s = app::SettingsOf(*node);
        if (!run(s))
            return;
        *kept = s;
        app::ChangeText(*page, *node, s);
    });
}

#include "TestoDialog.moc"
