<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>TLabWindow</name>
    <message>
        <source>not a number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>beyond the range of a double</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be greater than 0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>must be 0 or greater</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>outside the model: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the header must start with the columns V and I (found &quot;%2&quot;)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: two fields, V and I, expected (found &quot;%2&quot;)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the voltage &quot;%2&quot; is not a number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the current &quot;%2&quot; is not a number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file holds a header and no data lines</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Oriselle Lab</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the current curve as a grey reference</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear pins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fit Jo, Jph, Rs, Rsh and n to the measured curve (Ctrl+F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Measured curve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a CSV file with the columns V,I (Ctrl+O) or drop it on the window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag a rectangle to zoom, double-click to reset.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Open measured curve…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save chart or curve…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Copy figures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Curve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Fit measured curve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Pin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>C&amp;lear pins</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Reset zoom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cell parameters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>area</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>saturation current density</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>photocurrent density</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>series resistance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>shunt resistance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ideality factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>temperature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Figures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Classic scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan − exact</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>short-circuit current</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>open-circuit voltage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>maximum power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>fill factor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>efficiency at 100 mW/cm²</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>current at maximum power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>voltage at maximum power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dV/dI at open circuit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dV/dI at short circuit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I-V characteristic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I-V (exact)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>P-V</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Measured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Isc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voc</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Max. power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voltage V [V]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current −I [A] (positive while delivering)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power P = −V·I [W]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The exact model fails: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The classic scan fails: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: cannot be read (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1: %n point(s)</source>
        <translation type="unfinished">
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>(generator convention: currents negated)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open a measured curve first (Ctrl+O).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The fit needs a valid %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The fit fails: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>RMS residual %1 A over %2 points, %3 iterations</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be written</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be written (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save as .png, .svg (the chart) or .csv (the curve), not &quot;%1&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pinned</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V = %1 V   I = %2 A   P = %3 W</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open measured curve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save chart or curve</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG image (*.png);;SVG image (*.svg);;Curve as CSV (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
