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

QLineSeries* Line(const char* name, const QPen& pen)
{
    auto* series = new QLineSeries;
    series->setObjectName(name);
    series->setPen(pen);
    return series;
}

QList<QPointF> Points(std::span<const double> V, std::span<const double> I)
{
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(V.size()));
    for (std::size_t k = 0; k < V.size() && k < I.size(); ++k)
        points.append({V[k], I[k]});
    return points;
}

QList<QPointF> Points(const std::vector<TChartPoint>& marks)
{
    QList<QPointF> points;
    for (const TChartPoint& mark : marks)
        points.append({mark.V, mark.I});
    return points;
}

QList<QPointF> Points(const std::optional<TChartPoint>& mark)
{
    return mark ? QList<QPointF>{{mark->V, mark->I}} : QList<QPointF>{};
}

} // namespace

QColor CurveColour()
{
    return {0x1f, 0x5f, 0xa8};
}

std::vector<QColor> FamilyColours(std::size_t count)
{
    // Ordered from warm to cool, none of them the curve's blue, the P-V's
    // orange or a marker's colour; past the list, hues spread evenly around
    // the wheel at a darker value than the list's.
    static const QColor listed[] = {{0x7f, 0x27, 0x04}, {0xa6, 0x76, 0x1d}, {0xe6, 0xab, 0x02}, {0x66, 0xa6, 0x1e},
                                    {0x1b, 0x9e, 0x77}, {0x75, 0x70, 0xb3}, {0xe7, 0x29, 0x8a}, {0x66, 0x66, 0x66}};
    std::vector<QColor> colours;
    for (std::size_t k = 0; k < count; ++k)
        colours.push_back(k < std::size(listed)
                              ? listed[k]
                              : QColor::fromHsvF(static_cast<float>(k - std::size(listed)) /
                                                     static_cast<float>(count - std::size(listed)),
                                                 0.9f, 0.45f));
    return colours;
}

TLabChart::TLabChart(TCurrentSign sign, QWidget* parent)
    : QWidget(parent), Sign(sign)
{
    setObjectName("LabChart");
    auto* chart = new QChart;
    chart->setTitle(tr("I-V characteristic"));
    chart->legend()->setAlignment(Qt::AlignBottom);
    View = new TLabChartView(chart, this);
    View->setObjectName("ChartView");
    View->setMinimumSize(360, 280);

    IvSeries = Line("IvSeries", QPen(CurveColour(), 2.4));
    IvSeries->setName(tr("I-V (exact)"));
    PvSeries = Line("PvSeries", QPen(QColor(0xd3, 0x6b, 0x12), 1.6, Qt::DashLine));
    PvSeries->setName(tr("P-V"));
    MeasuredSeries = Marker("MeasuredSeries", tr("Measured"), QColor(0x2e, 0x8b, 0x57), QScatterSeries::MarkerShapeCircle);
    MeasuredSeries->setMarkerSize(6);
    IscMarker = Marker("IscMarker", tr("Isc"), QColor(0x8e, 0x44, 0xad), QScatterSeries::MarkerShapeRectangle);
    VocMarker = Marker("VocMarker", tr("Voc"), QColor(0xc0, 0x39, 0x2b), QScatterSeries::MarkerShapeRectangle);
    MppMarker = Marker("MppMarker", tr("Max. power"), QColor(0xf3, 0x9c, 0x12), QScatterSeries::MarkerShapeCircle);
    LocalMaximaMarker = Marker("LocalMaximaMarker", tr("Local maxima"), QColor(0xf7, 0xdc, 0x6f),
                               QScatterSeries::MarkerShapeCircle);
    LocalMaximaMarker->setMarkerSize(9);
    KneeMarker = Marker("KneeMarker", tr("Knees"), QColor(0x55, 0x55, 0x55), QScatterSeries::MarkerShapeTriangle);
    KneeMarker->setMarkerSize(9);

    VoltageAxis = Axis("VoltageAxis", tr("Voltage V [V]"));
    CurrentAxis = Axis("CurrentAxis", sign == TCurrentSign::Load ? tr("Current −I [A] (positive while delivering)")
                                                                 : tr("Current I [A]"));
    PowerAxis = Axis("PowerAxis", sign == TCurrentSign::Load ? tr("Power P = −V·I [W]") : tr("Power P = V·I [W]"));
    PowerAxis->setGridLineVisible(false);
    chart->addAxis(VoltageAxis, Qt::AlignBottom);
    chart->addAxis(CurrentAxis, Qt::AlignLeft);
    chart->addAxis(PowerAxis, Qt::AlignRight);
    chart->addSeries(MeasuredSeries);
    MeasuredSeries->attachAxis(VoltageAxis);
    MeasuredSeries->attachAxis(CurrentAxis);
    MeasuredSeries->setVisible(false);
    Restack();

    View->OnHover = [this](QPointF position) { ShowHover(position); };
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

void TLabChart::SetTitle(const QString& title)
{
    View->chart()->setTitle(title);
}

void TLabChart::ShowCurve(std::span<const double> V, std::span<const double> delivered, const TCurveMarks& marks,
                          const QString& name)
{
    CurveV.assign(V.begin(), V.end());
    CurveI.assign(delivered.begin(), delivered.end());
    IvSeries->setName(name);
    IvSeries->replace(Points(V, delivered));
    QList<QPointF> pv;
    pv.reserve(static_cast<qsizetype>(V.size()));
    for (std::size_t k = 0; k < V.size() && k < delivered.size(); ++k)
        pv.append({V[k], V[k] * delivered[k]});
    PvSeries->replace(pv);

    IscMarker->replace(Points(marks.Isc));
    VocMarker->replace(Points(marks.Voc));
    MppMarker->replace(Points(marks.Maximum));
    LocalMaximaMarker->replace(Points(marks.LocalMaxima));
    KneeMarker->replace(Points(marks.Knees));
    // A legend entry only for what a page draws.
    for (QScatterSeries* marker : {LocalMaximaMarker, KneeMarker})
        for (QLegendMarker* entry : View->chart()->legend()->markers(marker))
            entry->setVisible(marker->count() > 0);
    if (!View->chart()->isZoomed())
        ApplyAutomaticRanges();
}

void TLabChart::ShowFamily(const std::vector<TFamilyCurve>& family)
{
    QChart* chart = View->chart();
    for (QLineSeries* series : FamilySeries) {
        chart->removeSeries(series);
        delete series;
    }
    FamilySeries.clear();
    const std::vector<QColor> colours = FamilyColours(family.size());
    for (std::size_t k = 0; k < family.size(); ++k) {
        auto* series = Line("", QPen(colours[k], 1.5));
        series->setObjectName(QStringLiteral("FamilySeries%1").arg(k));
        series->setName(family[k].Name);
        series->replace(Points(family[k].V, family[k].I));
        chart->addSeries(series);
        series->attachAxis(VoltageAxis);
        series->attachAxis(CurrentAxis);
        FamilySeries.push_back(series);
    }
    Restack();
    if (!chart->isZoomed())
        ApplyAutomaticRanges();
}

void TLabChart::Restack()
{
    // Series of one kind are drawn in the order they were added: the last
    // added on top.
    QChart* chart = View->chart();
    for (QXYSeries* series : std::initializer_list<QXYSeries*>{IvSeries, PvSeries, IscMarker, VocMarker, MppMarker,
                                                               LocalMaximaMarker, KneeMarker}) {
        if (series->chart())
            chart->removeSeries(series);
        chart->addSeries(series);
        series->attachAxis(VoltageAxis);
        series->attachAxis(series == PvSeries ? PowerAxis : CurrentAxis);
    }
    for (QScatterSeries* marker : {LocalMaximaMarker, KneeMarker})
        for (QLegendMarker* entry : chart->legend()->markers(marker))
            entry->setVisible(marker->count() > 0);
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
    for (const QLineSeries* member : FamilySeries)
        include(member);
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
    auto* pin = Line("PinnedSeries", QPen(QColor(150, 150, 150), 1.5));
    pin->setName(tr("Pinned"));
    pin->replace(IvSeries->points());
    QChart* chart = View->chart();
    chart->addSeries(pin);
    pin->attachAxis(VoltageAxis);
    pin->attachAxis(CurrentAxis);
    // One legend entry stands for all pins.
    if (!PinSeries.empty())
        HideFromLegend(chart, pin);
    PinSeries.push_back(pin);
    Restack();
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

void TLabChart::ShowHover(QPointF position)
{
    QChart* chart = View->chart();
    const double v = chart->mapToValue(position, IvSeries).x();
    const auto current = CurrentAt(CurveV, CurveI, v);
    if (!current) {
        HideHover();
        return;
    }
    const char separator = DecimalSeparator();
    const double delivered = *current;
    // The readout's I in the page's own convention.
    const double shown = Sign == TCurrentSign::Load ? -delivered : delivered;
    const QString text = tr("V = %1 V   I = %2 A   P = %3 W")
                             .arg(Text(ShortValueText(v, separator)), Text(ShortValueText(shown, separator)),
                                  Text(ShortValueText(v * delivered, separator)));
    HoverMessage->setText(text);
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
