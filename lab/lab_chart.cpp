#include "lab/lab_chart.h"

#include <QBuffer>
#include <QChart>
#include <QGraphicsEllipseItem>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <initializer_list>

#include "desktop/decimal_separator.h"
#include "lab/chart_ranges.h"
#include "lab/chart_view.h"
#include "lab/lab_model.h"
#include "lab/lab_texts.h"

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

void HideFromLegend(QChart* chart, QAbstractSeries* series)
{
    for (QLegendMarker* marker : chart->legend()->markers(series))
        marker->setVisible(false);
}

QScatterSeries* Marker(const char* name, const QString& title, const QColor& color, QScatterSeries::MarkerShape shape)
{
    auto* marker = new QScatterSeries;
    marker->setObjectName(name);
    marker->setName(title);
    marker->setColor(color);
    marker->setBorderColor(color.darker());
    marker->setMarkerShape(shape);
    marker->setMarkerSize(11);
    return marker;
}

QValueAxis* Axis(const char* name, const QString& title)
{
    auto* axis = new QValueAxis;
    axis->setObjectName(name);
    axis->setTitleText(title);
    axis->setLabelFormat("%.3g");
    return axis;
}

void SetTicks(QValueAxis* axis, const TAxisTicks& ticks)
{
    axis->setRange(ticks.Low(), ticks.High());
    axis->setTickCount(ticks.TickCount());
}

} // namespace

TLabChart::TLabChart(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("LabChart");
    auto* chart = new QChart;
    chart->setTitle(tr("I-V characteristic"));
    chart->legend()->setAlignment(Qt::AlignBottom);

    IvSeries = new QLineSeries;
    IvSeries->setObjectName("IvSeries");
    IvSeries->setName(tr("I-V (exact)"));
    IvSeries->setPen(QPen(QColor(0x1f, 0x5f, 0xa8), 2.2));
    PvSeries = new QLineSeries;
    PvSeries->setObjectName("PvSeries");
    PvSeries->setName(tr("P-V"));
    PvSeries->setPen(QPen(QColor(0xd3, 0x6b, 0x12), 1.6, Qt::DashLine));
    MeasuredSeries = Marker("MeasuredSeries", tr("Measured"), QColor(0x2e, 0x8b, 0x57), QScatterSeries::MarkerShapeCircle);
    MeasuredSeries->setMarkerSize(6);
    IscMarker = Marker("IscMarker", tr("Isc"), QColor(0x8e, 0x44, 0xad), QScatterSeries::MarkerShapeRectangle);
    VocMarker = Marker("VocMarker", tr("Voc"), QColor(0xc0, 0x39, 0x2b), QScatterSeries::MarkerShapeRectangle);
    MppMarker = Marker("MppMarker", tr("Max. power"), QColor(0xf3, 0x9c, 0x12), QScatterSeries::MarkerShapeCircle);

    // The I-V curve first: the hover maps the cursor through it.
    for (QAbstractSeries* series : std::initializer_list<QAbstractSeries*>{
             IvSeries, PvSeries, MeasuredSeries, IscMarker, VocMarker, MppMarker})
        chart->addSeries(series);

    VoltageAxis = Axis("VoltageAxis", tr("Voltage V [V]"));
    CurrentAxis = Axis("CurrentAxis", tr("Current −I [A] (positive while delivering)"));
    PowerAxis = Axis("PowerAxis", tr("Power P = −V·I [W]"));
    PowerAxis->setGridLineVisible(false);
    chart->addAxis(VoltageAxis, Qt::AlignBottom);
    chart->addAxis(CurrentAxis, Qt::AlignLeft);
    chart->addAxis(PowerAxis, Qt::AlignRight);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(VoltageAxis);
        series->attachAxis(series == PvSeries ? PowerAxis : CurrentAxis);
    }
    MeasuredSeries->setVisible(false);

    View = new TLabChartView(chart, this);
    View->setObjectName("ChartView");
    View->setMinimumSize(480, 360);
    View->OnHover = [this](QPointF value) { ShowHover(value); };
    View->OnLeave = [this] { HideHover(); };
    View->OnDoubleClick = [this] { ResetZoom(); };

    HoverDot = new QGraphicsEllipseItem(-4, -4, 8, 8, chart);
    HoverDot->setBrush(Qt::black);
    HoverDot->setZValue(20);
    HoverText = new QGraphicsSimpleTextItem(chart);
    HoverText->setZValue(20);
    HoverDot->hide();
    HoverText->hide();

    HoverMessage = new QLabel(tr("Drag a rectangle to zoom, double-click to reset."), this);
    HoverMessage->setObjectName("HoverMessage");
    HoverMessage->setTextFormat(Qt::PlainText);
    HoverMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View, 1);
    layout->addWidget(HoverMessage);
}

void TLabChart::ShowCurve(const std::vector<double>& V, const std::vector<double>& I, const TCellFigures& figures)
{
    CurveV = V;
    CurveI = I;
    QList<QPointF> iv, pv;
    iv.reserve(static_cast<qsizetype>(V.size()));
    pv.reserve(static_cast<qsizetype>(V.size()));
    for (std::size_t k = 0; k < V.size(); ++k) {
        const double delivered = -I[k];
        iv.append({V[k], delivered});
        pv.append({V[k], V[k] * delivered});
    }
    IvSeries->replace(iv);
    PvSeries->replace(pv);

    IscMarker->replace(QList<QPointF>{{0.0, figures.Isc}});
    VocMarker->replace(figures.Voc ? QList<QPointF>{{*figures.Voc, 0.0}} : QList<QPointF>{});
    MppMarker->replace(QList<QPointF>{{figures.Vmax, figures.Imax}});
    if (!View->chart()->isZoomed())
        ApplyAutomaticRanges();
}

std::size_t TLabChart::ShowMeasured(std::span<const TIVPoint> points)
{
    const std::vector<TIVPoint> shown = ThinForDisplay(points);
    QList<QPointF> drawn;
    drawn.reserve(static_cast<qsizetype>(shown.size()));
    for (const TIVPoint& point : shown)
        drawn.append({point.V, -point.I});
    MeasuredSeries->replace(drawn);
    MeasuredSeries->setVisible(true);
    ApplyAutomaticRanges();
    return shown.size();
}

void TLabChart::HideMeasured()
{
    MeasuredSeries->clear();
    MeasuredSeries->setVisible(false);
    ApplyAutomaticRanges();
}

void TLabChart::ApplyAutomaticRanges()
{
    TChartExtent extent;
    const auto include = [&](const QXYSeries* series) {
        for (const QPointF& point : series->points()) {
            extent.VMax = std::max(extent.VMax, point.x());
            extent.IMin = std::min(extent.IMin, point.y());
            extent.IMax = std::max(extent.IMax, point.y());
        }
    };
    include(IvSeries);
    for (const QLineSeries* pin : PinSeries)
        include(pin);
    if (MeasuredSeries->isVisible())
        include(MeasuredSeries);
    for (const QPointF& point : PvSeries->points()) {
        extent.PMin = std::min(extent.PMin, point.y());
        extent.PMax = std::max(extent.PMax, point.y());
    }
    const TChartRanges ranges = AutomaticRanges(extent);
    SetTicks(VoltageAxis, ranges.Voltage);
    SetTicks(CurrentAxis, ranges.Current);
    SetTicks(PowerAxis, ranges.Power);
}

void TLabChart::Pin()
{
    auto* pin = new QLineSeries;
    pin->setObjectName("PinnedSeries");
    pin->setName(tr("Pinned"));
    pin->setPen(QPen(QColor(150, 150, 150), 1.5));
    pin->replace(IvSeries->points());
    QChart* chart = View->chart();
    chart->addSeries(pin);
    pin->attachAxis(VoltageAxis);
    pin->attachAxis(CurrentAxis);
    // One legend entry stands for all pins.
    if (!PinSeries.empty())
        HideFromLegend(chart, pin);
    PinSeries.push_back(pin);
}

void TLabChart::ClearPins()
{
    for (QLineSeries* pin : PinSeries) {
        View->chart()->removeSeries(pin);
        delete pin;
    }
    PinSeries.clear();
}

void TLabChart::ResetZoom()
{
    View->chart()->zoomReset();
    ApplyAutomaticRanges();
}

QByteArray TLabChart::Png() const
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    if (!View->grab().save(&buffer, "PNG"))
        return {};
    return content;
}

QByteArray TLabChart::Svg(const QString& title) const
{
    QByteArray content;
    QBuffer buffer(&content);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(View->size());
    generator.setViewBox(QRect(QPoint(0, 0), View->size()));
    generator.setTitle(title);
    QPainter painter;
    if (!painter.begin(&generator))
        return {};
    View->render(&painter);
    painter.end();
    return content;
}

void TLabChart::ShowHover(QPointF value)
{
    const double v = value.x();
    const auto current = CurrentAt(CurveV, CurveI, v);
    if (!current) {
        HideHover();
        return;
    }
    const char separator = DecimalSeparator();
    const double delivered = -*current;
    const QString text = tr("V = %1 V   I = %2 A   P = %3 W")
                             .arg(Text(ShortValueText(v, separator)), Text(ShortValueText(*current, separator)),
                                  Text(ShortValueText(v * delivered, separator)));
    HoverMessage->setText(text);
    QChart* chart = View->chart();
    const QPointF onCurve = chart->mapToPosition(QPointF(v, delivered), IvSeries);
    HoverDot->setPos(onCurve);
    HoverText->setText(text);
    // Beside the point, kept inside the plot area.
    QPointF textPosition = onCurve + QPointF(10, -24);
    const QRectF area = chart->plotArea();
    textPosition.setX(std::min(textPosition.x(), area.right() - HoverText->boundingRect().width()));
    textPosition.setY(std::max(textPosition.y(), area.top()));
    HoverText->setPos(textPosition);
    HoverDot->setVisible(area.contains(onCurve));
    HoverText->show();
}

void TLabChart::HideHover()
{
    HoverDot->hide();
    HoverText->hide();
}
