<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>TArrayPage</name>
    <message>
        <source>Shaded module I-V characteristic</source>
        <translation>部分遮光モジュールの I-V 特性</translation>
    </message>
    <message>
        <source>I-V</source>
        <translation>I-V</translation>
    </message>
    <message>
        <source>Full sun</source>
        <translation>全日照</translation>
    </message>
    <message>
        <source>Click or drag over cells to shade them to this irradiance:</source>
        <translation>セルをクリックまたはドラッグして、この放射照度に遮光します:</translation>
    </message>
    <message>
        <source>G (W/m²)</source>
        <translation>G (W/m²)</translation>
    </message>
    <message>
        <source>Current (A)</source>
        <translation>電流 (A)</translation>
    </message>
    <message>
        <source>Power (W)</source>
        <translation>電力 (W)</translation>
    </message>
    <message>
        <source>Knees</source>
        <translation>屈曲点</translation>
    </message>
    <message>
        <source>Local maxima</source>
        <translation>局所最大</translation>
    </message>
    <message>
        <source>Maximum power</source>
        <translation>最大電力</translation>
    </message>
    <message>
        <source>Voltage (V)</source>
        <translation>電圧 (V)</translation>
    </message>
    <message>
        <source>The irradiance must be 0 W/m² or more.</source>
        <translation>放射照度は 0 W/m² 以上でなければなりません。</translation>
    </message>
    <message>
        <source>The irradiance must be at most %1 W/m².</source>
        <translation>放射照度は %1 W/m² 以下でなければなりません。</translation>
    </message>
    <message>
        <source>Not a number.</source>
        <translation>数値ではありません。</translation>
    </message>
    <message>
        <source>Isc %1 A, Voc %2 V</source>
        <translation>Isc %1 A、Voc %2 V</translation>
    </message>
    <message>
        <source>Pmax %1 W at %2 V, %3 A</source>
        <translation>Pmax %1 W (%2 V、%3 A)</translation>
    </message>
    <message>
        <source>%1 W at %2 V</source>
        <translation>%1 W (%2 V)</translation>
    </message>
    <message>
        <source>Other local maxima: %1</source>
        <translation>その他の局所最大: %1</translation>
    </message>
    <message>
        <source>; </source>
        <translation>; </translation>
    </message>
    <message>
        <source>No bypass diode conducts</source>
        <translation>導通しているバイパスダイオードはありません</translation>
    </message>
    <message>
        <source>Bypass diodes conducting: substring %1</source>
        <translation>導通しているバイパスダイオード: サブストリング %1</translation>
    </message>
    <message>
        <source>Hot spot: cell %1 dissipates %2 W</source>
        <translation>ホットスポット: セル %1 が %2 W を消費</translation>
    </message>
    <message>
        <source>No cell works in reverse bias</source>
        <translation>逆バイアスで動作しているセルはありません</translation>
    </message>
    <message>
        <source>Use the module page&apos;s module</source>
        <translation>モジュールページのモジュールを使う</translation>
    </message>
    <message>
        <source>The cells of each substring in series order, as &quot;20, 20, 20&quot;</source>
        <translation>各サブストリングのセル数を直列の順に (例: &quot;20, 20, 20&quot;)</translation>
    </message>
    <message>
        <source>Substrings (cells)</source>
        <translation>サブストリング (セル数)</translation>
    </message>
    <message>
        <source>Tc (°C)</source>
        <translation>Tc (°C)</translation>
    </message>
    <message>
        <source>The built-in module of %1 cells</source>
        <translation>組み込みの %1 セルのモジュール</translation>
    </message>
    <message>
        <source>The module page&apos;s module of %1 cells</source>
        <translation>モジュールページの %1 セルのモジュール</translation>
    </message>
    <message>
        <source>The module page&apos;s boxes cannot be used: %1</source>
        <translation>モジュールページのボックスを使用できません: %1</translation>
    </message>
    <message>
        <source>The module cannot be solved: %1</source>
        <translation>このモジュールは計算できません: %1</translation>
    </message>
    <message>
        <source>This irradiance cannot be computed for the module: %1</source>
        <translation>この放射照度ではモジュールを計算できません: %1</translation>
    </message>
    <message>
        <source>The substrings box: give the cells of each substring, as &quot;20, 20, 20&quot;.</source>
        <translation>サブストリングのボックス: 各サブストリングのセル数を &quot;20, 20, 20&quot; のように入力してください。</translation>
    </message>
    <message>
        <source>The substrings box: &quot;%1&quot; is not a whole number of cells.</source>
        <translation>サブストリングのボックス: &quot;%1&quot; はセル数 (整数) ではありません。</translation>
    </message>
    <message>
        <source>The substrings box: a comma needs a count on either side.</source>
        <translation>サブストリングのボックス: コンマの両側にセル数が必要です。</translation>
    </message>
    <message>
        <source>The substrings box: a substring needs at least 1 cell, not %1.</source>
        <translation>サブストリングのボックス: サブストリングには 1 個以上のセルが必要です (%1 ではなく)。</translation>
    </message>
    <message>
        <source>The module page&apos;s Ns box: %1 cells are more than the %2 this page draws.</source>
        <translation>モジュールページの Ns ボックス: %1 セルは、このページで描ける %2 セルを超えています。</translation>
    </message>
    <message>
        <source>The substrings box: more than %1 cells in all; this page draws at most %1.</source>
        <translation>サブストリングのボックス: セルが合計 %1 個を超えています。このページで描けるのは最大 %1 セルです。</translation>
    </message>
    <message>
        <source>The substrings box: the substrings hold %1 cells, the module has %2 (Ns).</source>
        <translation>サブストリングのボックス: サブストリングのセル数は合計 %1 ですが、モジュールのセル数 (Ns) は %2 です。</translation>
    </message>
    <message>
        <source>The module page&apos;s Np box: this page draws one string of cells, so Np must be 1, not %1.</source>
        <translation>モジュールページの Np ボックス: このページは 1 列のセルだけを描くため、Np は %1 ではなく 1 でなければなりません。</translation>
    </message>
    <message>
        <source>The temperature box: &quot;%1&quot; is not a number.</source>
        <translation>温度のボックス: &quot;%1&quot; は数値ではありません。</translation>
    </message>
    <message>
        <source>The temperature box: the module&apos;s cells cannot be computed there: %1</source>
        <translation>温度のボックス: この温度ではモジュールのセルを計算できません: %1</translation>
    </message>
</context>
<context>
    <name>TCellPage</name>
    <message>
        <source>I-V (exact)</source>
        <translation>I-V (厳密解)</translation>
    </message>
    <message>
        <source>Fitting %1 points…</source>
        <translation>%1 点をフィット中…</translation>
    </message>
    <message>
        <source>The fit was stopped: the boxes changed while it ran. Press Fit again.</source>
        <translation>フィット中にボックスが変更されたため、フィットを中止しました。もう一度「フィット」を押してください。</translation>
    </message>
    <message>
        <source>The fit was stopped: the decimal separator changed while it ran. Press Fit again.</source>
        <translation>フィット中に小数点の記号が変わったため、フィットを中止しました。もう一度「フィット」を押してください。</translation>
    </message>
    <message>
        <source>%1… (%2 bytes)</source>
        <translation>%1… (%2 バイト)</translation>
    </message>
    <message>
        <source>not a number</source>
        <translation>数値ではありません</translation>
    </message>
    <message>
        <source>beyond the range of a double</source>
        <translation>double の範囲を超えています</translation>
    </message>
    <message>
        <source>must be greater than 0</source>
        <translation>0 より大きい値が必要です</translation>
    </message>
    <message>
        <source>must be 0 or greater</source>
        <translation>0 以上の値が必要です</translation>
    </message>
    <message>
        <source>outside what the exact model computes in double precision</source>
        <translation>厳密モデルが倍精度で計算できる範囲の外です</translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation>ファイルが空です</translation>
    </message>
    <message>
        <source>line %1: the header must start with the columns V and I (found &quot;%2&quot;)</source>
        <translation>%1 行目: 見出しは V と I の列で始まる必要があります (「%2」)</translation>
    </message>
    <message>
        <source>line %1: two fields, V and I, expected (found &quot;%2&quot;)</source>
        <translation>%1 行目: V と I の 2 つの欄が必要です (「%2」)</translation>
    </message>
    <message>
        <source>line %1: the voltage &quot;%2&quot; is not a number</source>
        <translation>%1 行目: 電圧「%2」は数値ではありません</translation>
    </message>
    <message>
        <source>line %1: the current &quot;%2&quot; is not a number</source>
        <translation>%1 行目: 電流「%2」は数値ではありません</translation>
    </message>
    <message>
        <source>the file holds a header and no data lines</source>
        <translation>見出しだけでデータ行がありません</translation>
    </message>
    <message>
        <source>line %1 has more fields than the header V,I names (&quot;%2&quot;): &quot;,&quot; is probably its decimal separator; such a file needs the header V;I and &quot;;&quot; between its fields</source>
        <translation>%1 行目のフィールドが見出し V,I の列より多くあります (「%2」): 小数点が「,」のファイルと思われます。その場合は見出しを V;I とし、フィールドを「;」で区切ってください</translation>
    </message>
    <message>
        <source>cannot be read (%1)</source>
        <translation>読み込めません (%1)</translation>
    </message>
    <message>
        <source>not a regular file; only files are read</source>
        <translation>通常のファイルではありません。ファイルだけを読み込みます</translation>
    </message>
    <message>
        <source>larger than %1 MB: not a curve to fit</source>
        <translation>%1 MB を超えています。フィットする曲線ではありません</translation>
    </message>
    <message>
        <source>Pin</source>
        <translation>ピン留め</translation>
    </message>
    <message>
        <source>Keep the current curve as a grey reference</source>
        <translation>現在の曲線を灰色の参照として残します</translation>
    </message>
    <message>
        <source>Clear pins</source>
        <translation>ピンを消去</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>Fit Jo, Jph, Rs, Rsh and n to the measured curve (Ctrl+F)</source>
        <translation>Jo, Jph, Rs, Rsh, n を測定曲線にフィットします (Ctrl+F)</translation>
    </message>
    <message>
        <source>Measured curve</source>
        <translation>測定曲線</translation>
    </message>
    <message>
        <source>Open a CSV file with the columns V,I (Ctrl+O) or drop it on the window.</source>
        <translation>列 V,I の CSV ファイルを開くか (Ctrl+O)、ウィンドウにドロップしてください。</translation>
    </message>
    <message>
        <source>&amp;Open measured curve…</source>
        <translation>測定曲線を開く(&amp;O)…</translation>
    </message>
    <message>
        <source>&amp;Save chart or curve…</source>
        <translation>グラフまたは曲線を保存(&amp;S)…</translation>
    </message>
    <message>
        <source>&amp;Copy figures</source>
        <translation>特性値をコピー(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Fit measured curve</source>
        <translation>測定曲線にフィット(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Pin</source>
        <translation>ピン留め(&amp;P)</translation>
    </message>
    <message>
        <source>C&amp;lear pins</source>
        <translation>ピンを消去(&amp;L)</translation>
    </message>
    <message>
        <source>&amp;Reset zoom</source>
        <translation>拡大を元に戻す(&amp;R)</translation>
    </message>
    <message>
        <source>&amp;Curve</source>
        <translation>曲線(&amp;C)</translation>
    </message>
    <message>
        <source>Cell parameters</source>
        <translation>セルのパラメータ</translation>
    </message>
    <message>
        <source>area</source>
        <translation>面積</translation>
    </message>
    <message>
        <source>saturation current density</source>
        <translation>飽和電流密度</translation>
    </message>
    <message>
        <source>photocurrent density</source>
        <translation>光電流密度</translation>
    </message>
    <message>
        <source>series resistance</source>
        <translation>直列抵抗</translation>
    </message>
    <message>
        <source>shunt resistance</source>
        <translation>並列抵抗</translation>
    </message>
    <message>
        <source>ideality factor</source>
        <translation>ダイオード理想係数</translation>
    </message>
    <message>
        <source>temperature</source>
        <translation>温度</translation>
    </message>
    <message>
        <source>Figures</source>
        <translation>特性値</translation>
    </message>
    <message>
        <source>Exact</source>
        <translation>厳密解</translation>
    </message>
    <message>
        <source>Classic scan</source>
        <translation>従来の走査</translation>
    </message>
    <message>
        <source>Relative difference</source>
        <translation>相対差</translation>
    </message>
    <message>
        <source>short-circuit current</source>
        <translation>短絡電流</translation>
    </message>
    <message>
        <source>open-circuit voltage</source>
        <translation>開放電圧</translation>
    </message>
    <message>
        <source>maximum power</source>
        <translation>最大出力</translation>
    </message>
    <message>
        <source>fill factor</source>
        <translation>曲線因子</translation>
    </message>
    <message>
        <source>efficiency at 100 mW/cm²</source>
        <translation>100 mW/cm² での変換効率</translation>
    </message>
    <message>
        <source>current at maximum power</source>
        <translation>最大出力点の電流</translation>
    </message>
    <message>
        <source>voltage at maximum power</source>
        <translation>最大出力点の電圧</translation>
    </message>
    <message>
        <source>dV/dI at open circuit</source>
        <translation>開放点の dV/dI</translation>
    </message>
    <message>
        <source>dV/dI at short circuit</source>
        <translation>短絡点の dV/dI</translation>
    </message>
    <message>
        <source>The exact model cannot compute this cell in double precision.</source>
        <translation>厳密モデルはこのセルを倍精度で計算できません。</translation>
    </message>
    <message>
        <source>The classic scan fails: %1</source>
        <translation>従来の走査は失敗します: %1</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n point(s)</source>
        <translation>
            <numerusform>%1: %n 点</numerusform>
        </translation>
    </message>
    <message>
        <source>(%1 of them drawn, all fitted)</source>
        <translation>(うち %1 点を描画、フィットには全点を使用)</translation>
    </message>
    <message>
        <source>(generator convention: currents negated)</source>
        <translation>(発電の符号規約: 電流の符号を反転しました)</translation>
    </message>
    <message>
        <source>Open a measured curve first (Ctrl+O).</source>
        <translation>先に測定曲線を開いてください (Ctrl+O)。</translation>
    </message>
    <message>
        <source>The fit needs a valid %1.</source>
        <translation>フィットには正しい %1 が必要です。</translation>
    </message>
    <message>
        <source>The fit fails: %1</source>
        <translation>フィットに失敗しました: %1</translation>
    </message>
    <message>
        <source>RMS residual %1 A over %2 points, %3 iterations</source>
        <translation>残差の二乗平均平方根 %1 A (%2 点、反復 %3 回)</translation>
    </message>
    <message>
        <source>Save as .png, .svg (the chart) or .csv (the curve), not &quot;%1&quot;.</source>
        <translation>.png、.svg (グラフ) または .csv (曲線) で保存してください (「%1」は使えません)。</translation>
    </message>
    <message>
        <source>%1: the chart cannot be drawn</source>
        <translation>%1: グラフを描画できません</translation>
    </message>
    <message>
        <source>%1 cannot be written (%2)</source>
        <translation>%1 に書き込めません (%2)</translation>
    </message>
    <message>
        <source>Saved %1</source>
        <translation>%1 を保存しました</translation>
    </message>
    <message>
        <source>Open measured curve</source>
        <translation>測定曲線を開く</translation>
    </message>
    <message>
        <source>CSV files (*.csv);;All files (*)</source>
        <translation>CSV ファイル (*.csv);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Save chart or curve</source>
        <translation>グラフまたは曲線を保存</translation>
    </message>
    <message>
        <source>PNG image (*.png);;SVG image (*.svg);;Curve as CSV (*.csv)</source>
        <translation>PNG 画像 (*.png);;SVG 画像 (*.svg);;曲線の CSV (*.csv)</translation>
    </message>
    <message>
        <source>a fit needs at least %1 points; the curve has %2</source>
        <translation>フィットには %1 点以上が必要です。曲線は %2 点です</translation>
    </message>
    <message>
        <source>S and T must be positive numbers</source>
        <translation>S と T は正の数でなければなりません</translation>
    </message>
    <message>
        <source>point %1 is not a pair of finite numbers</source>
        <translation>点 %1 は有限の数の組ではありません</translation>
    </message>
    <message>
        <source>the current does not rise with the voltage as a diode&apos;s does</source>
        <translation>電流がダイオードのように電圧とともに増加しません</translation>
    </message>
    <message>
        <source>no point near short circuit (0 V)</source>
        <translation>短絡 (0 V) の近くに点がありません</translation>
    </message>
    <message>
        <source>no photocurrent: the current at 0 V is not clearly negative</source>
        <translation>光電流がありません: 0 V での電流が明らかに負ではありません</translation>
    </message>
    <message>
        <source>the curve stops before its knee (half the short-circuit current)</source>
        <translation>曲線が膝 (短絡電流の半分) の手前で終わっています</translation>
    </message>
    <message>
        <source>the fit did not converge</source>
        <translation>フィットが収束しませんでした</translation>
    </message>
    <message>
        <source>the curve cannot be fitted (details in the tooltip)</source>
        <translation>曲線をフィットできません (詳細はツールチップ)</translation>
    </message>
    <message>
        <source>Efficiency %1 % is impossible: the photocurrent density Jph is more than the light can give.</source>
        <translation>効率 %1 % はあり得ません: 光電流密度 Jph が光の与えうる値を超えています。</translation>
    </message>
    <message>
        <source>Efficiency %1 % is impossible: Jo is too small, so the open-circuit voltage is too high.</source>
        <translation>効率 %1 % はあり得ません: Jo が小さすぎ、開放電圧が高すぎます。</translation>
    </message>
    <message>
        <source>the cell this curve describes lies outside what the exact model computes</source>
        <translation>この曲線が表すセルは厳密モデルの計算範囲外です</translation>
    </message>
    <message>
        <source>unbounded</source>
        <translation>上限なし</translation>
    </message>
</context>
<context>
    <name>TDatasheetForm</name>
    <message>
        <source>Module from its datasheet</source>
        <translation>データシートからモジュールを求める</translation>
    </message>
    <message>
        <source>Isc [A]</source>
        <translation>Isc [A]</translation>
    </message>
    <message>
        <source>Voc [V]</source>
        <translation>Voc [V]</translation>
    </message>
    <message>
        <source>Imp [A]</source>
        <translation>Imp [A]</translation>
    </message>
    <message>
        <source>Vmp [V]</source>
        <translation>Vmp [V]</translation>
    </message>
    <message>
        <source>Ns</source>
        <translation>Ns (直列セル数)</translation>
    </message>
    <message>
        <source>alpha_sc [A/K]</source>
        <translation>alpha_sc [A/K]</translation>
    </message>
    <message>
        <source>beta_voc [V/K]</source>
        <translation>beta_voc [V/K]</translation>
    </message>
    <message>
        <source>gamma_pmp [%/K]</source>
        <translation>gamma_pmp [%/K]</translation>
    </message>
    <message>
        <source>in %1, or in %/K written after the number (&quot;0.05 %/K&quot;)</source>
        <translation>%1 単位、または数値の後に %/K と書く (「0.05 %/K」)</translation>
    </message>
    <message>
        <source>optional: fits Adjust too</source>
        <translation>省略可: 指定すると Adjust もフィットします</translation>
    </message>
    <message>
        <source>Material</source>
        <translation>材料</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>The datasheet cannot be fitted: %1</source>
        <translation>データシートをフィットできません: %1</translation>
    </message>
</context>
<context>
    <name>TLabChart</name>
    <message>
        <source>Local maxima</source>
        <translation>局所最大点</translation>
    </message>
    <message>
        <source>Knees</source>
        <translation>折れ点</translation>
    </message>
    <message>
        <source>Current I [A]</source>
        <translation>電流 I [A]</translation>
    </message>
    <message>
        <source>Power P = V·I [W]</source>
        <translation>出力 P = V·I [W]</translation>
    </message>
    <message>
        <source>I-V characteristic</source>
        <translation>太陽電池の I-V 特性</translation>
    </message>
    <message>
        <source>I-V (exact)</source>
        <translation>I-V (厳密解)</translation>
    </message>
    <message>
        <source>P-V</source>
        <translation>P-V</translation>
    </message>
    <message>
        <source>Measured</source>
        <translation>測定値</translation>
    </message>
    <message>
        <source>Isc</source>
        <translation>Isc</translation>
    </message>
    <message>
        <source>Voc</source>
        <translation>Voc</translation>
    </message>
    <message>
        <source>Max. power</source>
        <translation>最大出力点</translation>
    </message>
    <message>
        <source>Voltage V [V]</source>
        <translation>電圧 V [V]</translation>
    </message>
    <message>
        <source>Current −I [A] (positive while delivering)</source>
        <translation>電流 −I [A] (発電時に正)</translation>
    </message>
    <message>
        <source>Power P = −V·I [W]</source>
        <translation>出力 P = −V·I [W]</translation>
    </message>
    <message>
        <source>Drag a rectangle to zoom, double-click to reset.</source>
        <translation>矩形をドラッグで拡大、ダブルクリックで元に戻します。</translation>
    </message>
    <message>
        <source>Pinned</source>
        <translation>ピン留め</translation>
    </message>
    <message>
        <source>V = %1 V   I = %2 A   P = %3 W</source>
        <translation>V = %1 V   I = %2 A   P = %3 W</translation>
    </message>
</context>
<context>
    <name>TLabWindow</name>
    <message>
        <source>Curves</source>
        <translation>曲線</translation>
    </message>
    <message>
        <source>Oriselle Lab</source>
        <translation>Oriselle Lab</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>ファイル(&amp;F)</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>編集(&amp;E)</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>終了(&amp;Q)</translation>
    </message>
    <message>
        <source>Cell</source>
        <translation>セル</translation>
    </message>
    <message>
        <source>Module</source>
        <translation>モジュール</translation>
    </message>
    <message>
        <source>Shading</source>
        <translation>部分遮光</translation>
    </message>
</context>
<context>
    <name>TModulePage</name>
    <message>
        <source>Datasheet fit: exact (every datasheet value met).</source>
        <translation>データシートのフィット: 厳密 (すべての値を満たします)。</translation>
    </message>
    <message>
        <source>Datasheet fit: nearest; %1 missed (see the warning).</source>
        <translation>データシートのフィット: 最も近いモデル。%1 は満たせません (警告を参照)。</translation>
    </message>
    <message>
        <source>Module I-V characteristic</source>
        <translation>モジュールの I-V 特性</translation>
    </message>
    <message>
        <source>From datasheet…</source>
        <translation>データシートから…</translation>
    </message>
    <message>
        <source>Fit the module&apos;s parameters to its datasheet values</source>
        <translation>モジュールのパラメータをデータシートの値にフィットします</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>警告: %1</translation>
    </message>
    <message>
        <source>Module at 1000 W/m², 25 °C</source>
        <translation>1000 W/m²、25 °C でのモジュール</translation>
    </message>
    <message>
        <source>IL_ref (A)</source>
        <translation>IL_ref (A)</translation>
    </message>
    <message>
        <source>I0_ref (A)</source>
        <translation>I0_ref (A)</translation>
    </message>
    <message>
        <source>Rs (Ω)</source>
        <translation>Rs (Ω)</translation>
    </message>
    <message>
        <source>Rsh_ref (Ω)</source>
        <translation>Rsh_ref (Ω)</translation>
    </message>
    <message>
        <source>a_ref (V)</source>
        <translation>a_ref (V)</translation>
    </message>
    <message>
        <source>alpha_sc (A/K)</source>
        <translation>alpha_sc (A/K)</translation>
    </message>
    <message>
        <source>Adjust (%)</source>
        <translation>Adjust (%)</translation>
    </message>
    <message>
        <source>Ns</source>
        <translation>Ns (直列セル数)</translation>
    </message>
    <message>
        <source>Np</source>
        <translation>Np (並列ストリング数)</translation>
    </message>
    <message>
        <source>Area (m²)</source>
        <translation>面積 (m²)</translation>
    </message>
    <message>
        <source>Material</source>
        <translation>材料</translation>
    </message>
    <message>
        <source>Condition</source>
        <translation>動作条件</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G (放射照度)</translation>
    </message>
    <message>
        <source>Tc</source>
        <translation>Tc (セル温度)</translation>
    </message>
    <message>
        <source>None</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Irradiances 200–1200 W/m²</source>
        <translation>放射照度 200–1200 W/m²</translation>
    </message>
    <message>
        <source>Temperatures −25–75 °C</source>
        <translation>温度 −25–75 °C</translation>
    </message>
    <message>
        <source>Family</source>
        <translation>曲線群</translation>
    </message>
    <message>
        <source>Figures at the condition</source>
        <translation>この条件での特性値</translation>
    </message>
    <message>
        <source>V (V)</source>
        <translation>V (V)</translation>
    </message>
    <message>
        <source>I (A)</source>
        <translation>I (A)</translation>
    </message>
    <message>
        <source>%1 W/m²</source>
        <translation>%1 W/m²</translation>
    </message>
    <message>
        <source>%1 °C</source>
        <translation>%1 °C</translation>
    </message>
    <message>
        <source>%1 W/m², %2 °C</source>
        <translation>%1 W/m²、%2 °C</translation>
    </message>
</context>
<context>
    <name>TModuleGrid</name>
    <message>
        <source>Cell %1: %2 W/m²</source>
        <translation>セル %1: %2 W/m²</translation>
    </message>
</context>
<context>
    <name>TCurvesPage</name>
    <message>
        <source>&amp;Open curves…</source>
        <translation>曲線を開く(&amp;O)…</translation>
    </message>
    <message>
        <source>&amp;Translate…</source>
        <translation>換算(&amp;T)…</translation>
    </message>
    <message>
        <source>&amp;Curves</source>
        <translation>曲線(&amp;C)</translation>
    </message>
    <message>
        <source>&amp;Model from curves…</source>
        <translation>曲線からモデル(&amp;M)…</translation>
    </message>
    <message>
        <source>Measured curve and its fit</source>
        <translation>測定曲線とフィット</translation>
    </message>
    <message>
        <source>Open curves…</source>
        <translation>曲線を開く…</translation>
    </message>
    <message>
        <source>A CSV of many curves (columns curve, V, I, and G, Tc where known) or of one curve (V, I)</source>
        <translation>多数の曲線の CSV（列 curve, V, I と、分かれば G, Tc）または 1 本の曲線（V, I）</translation>
    </message>
    <message>
        <source>The module's cells in series: the fit is in the module's form</source>
        <translation>モジュールの直列セル数: モジュール形式でフィットします</translation>
    </message>
    <message>
        <source>Irradiance of the curves the file gives no G for, W/m²</source>
        <translation>ファイルに G のない曲線の放射照度 (W/m²)</translation>
    </message>
    <message>
        <source>Cell temperature of the curves the file gives no Tc for, °C</source>
        <translation>ファイルに Tc のない曲線のセル温度 (°C)</translation>
    </message>
    <message>
        <source>Translate…</source>
        <translation>換算…</translation>
    </message>
    <message>
        <source>Bring the curves to another condition by a correction procedure (Ctrl+T)</source>
        <translation>補正手順で曲線を別の条件へ換算します (Ctrl+T)</translation>
    </message>
    <message>
        <source>Model from curves…</source>
        <translation>曲線からモデル…</translation>
    </message>
    <message>
        <source>Fit the module's reference model to every curve at once (Ctrl+M)</source>
        <translation>すべての曲線に一度にモジュールの基準モデルをフィットします (Ctrl+M)</translation>
    </message>
    <message>
        <source>Open a file of measured module curves.</source>
        <translation>モジュールの測定曲線のファイルを開いてください。</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>曲線</translation>
    </message>
    <message>
        <source>Points</source>
        <translation>点数</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>備考</translation>
    </message>
    <message>
        <source>Fitted</source>
        <translation>フィット値</translation>
    </message>
    <message>
        <source>against G</source>
        <translation>対 G</translation>
    </message>
    <message>
        <source>against Tc</source>
        <translation>対 Tc</translation>
    </message>
    <message>
        <source>Open measured curves</source>
        <translation>測定曲線を開く</translation>
    </message>
    <message>
        <source>Measured curves (*.csv);;All files (*)</source>
        <translation>測定曲線 (*.csv);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>%1 was not opened: %2</source>
        <translation>%1 を開けませんでした: %2</translation>
    </message>
    <message>
        <source>%1: one curve (its G and Tc from the boxes)</source>
        <translation>%1: 曲線 1 本（G と Tc は入力欄から）</translation>
    </message>
    <message>
        <source>%1: %2 curves</source>
        <translation>%1: 曲線 %2 本</translation>
    </message>
    <message>
        <source>(%1 cannot be used; the table says why)</source>
        <translation>（%1 本は使えません。理由は表にあります）</translation>
    </message>
    <message>
        <source>Type the module's cells in series (Ns) to fit the curves.</source>
        <translation>曲線をフィットするにはモジュールの直列セル数 (Ns) を入力してください。</translation>
    </message>
    <message>
        <source>Type the module's cells in series (Ns) to fit its model.</source>
        <translation>モデルをフィットするにはモジュールの直列セル数 (Ns) を入力してください。</translation>
    </message>
    <message>
        <source>%1 is not a number.</source>
        <translation>%1 は数値ではありません。</translation>
    </message>
    <message>
        <source>Ns must be a whole number of cells, 1 or more.</source>
        <translation>Ns は 1 以上の整数のセル数でなければなりません。</translation>
    </message>
    <message>
        <source>G must be above 0 and at most %1 W/m².</source>
        <translation>G は 0 より大きく %1 W/m² 以下でなければなりません。</translation>
    </message>
    <message>
        <source>Tc must be above −273.15 °C.</source>
        <translation>Tc は −273.15 °C より高くなければなりません。</translation>
    </message>
    <message>
        <source>%1 curves fitted</source>
        <translation>%1 本の曲線をフィットしました</translation>
    </message>
    <message>
        <source>; %1 could not be fitted (the table says why)</source>
        <translation>。%1 本はフィットできませんでした（理由は表にあります）</translation>
    </message>
    <message>
        <source>Fitting %1 curves…</source>
        <translation>%1 本の曲線をフィット中…</translation>
    </message>
    <message>
        <source>Fitted %1 of %2 curves…</source>
        <translation>%2 本中 %1 本をフィットしました…</translation>
    </message>
    <message>
        <source>fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>fit: RMS %1 A</source>
        <translation>フィット: RMS %1 A</translation>
    </message>
    <message>
        <source>The fitted curves show here.</source>
        <translation>フィットした曲線がここに表示されます。</translation>
    </message>
    <message>
        <source>%1 fitted curves left out (no %2, or %3 not finite)</source>
        <translation>フィットした曲線のうち %1 本を除外（%2 がないか %3 が有限でない）</translation>
    </message>
</context>
<context>
    <name>TTranslateWindow</name>
    <message>
        <source>Procedure 1</source>
        <translation>手順 1</translation>
    </message>
    <message>
        <source>Procedure 2 (2009: a)</source>
        <translation>手順 2（2009: a）</translation>
    </message>
    <message>
        <source>Procedure 2 (2021: B1, B2)</source>
        <translation>手順 2（2021: B1, B2）</translation>
    </message>
    <message>
        <source>Procedure 4</source>
        <translation>手順 4</translation>
    </message>
    <message>
        <source>Translate measured curves</source>
        <translation>測定曲線の換算</translation>
    </message>
    <message>
        <source>Procedure and target</source>
        <translation>手順と換算先</translation>
    </message>
    <message>
        <source>Procedure</source>
        <translation>手順</translation>
    </message>
    <message>
        <source>To G (W/m²)</source>
        <translation>換算先 G (W/m²)</translation>
    </message>
    <message>
        <source>To Tc (°C)</source>
        <translation>換算先 Tc (°C)</translation>
    </message>
    <message>
        <source>Coefficients</source>
        <translation>係数</translation>
    </message>
    <message>
        <source>Determine from these curves</source>
        <translation>これらの曲線から決定</translation>
    </message>
    <message>
        <source>Open coefficients…</source>
        <translation>係数を開く…</translation>
    </message>
    <message>
        <source>Translate</source>
        <translation>換算</translation>
    </message>
    <message>
        <source>Measured and translated</source>
        <translation>測定と換算</translation>
    </message>
    <message>
        <source>Curve</source>
        <translation>曲線</translation>
    </message>
    <message>
        <source>Pmax measured (W)</source>
        <translation>測定 Pmax (W)</translation>
    </message>
    <message>
        <source>Pmax translated (W)</source>
        <translation>換算 Pmax (W)</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>備考</translation>
    </message>
    <message>
        <source>Translated maximum power per curve</source>
        <translation>曲線ごとの換算最大電力</translation>
    </message>
    <message>
        <source>Open coefficients</source>
        <translation>係数を開く</translation>
    </message>
    <message>
        <source>Coefficients (*.json);;All files (*)</source>
        <translation>係数 (*.json);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>One curve.</source>
        <translation>曲線 1 本。</translation>
    </message>
    <message>
        <source>%1 curves.</source>
        <translation>曲線 %1 本。</translation>
    </message>
    <message>
        <source>The target %1 is not a number.</source>
        <translation>換算先の %1 は数値ではありません。</translation>
    </message>
    <message>
        <source>The target G must be at most %1 W/m².</source>
        <translation>換算先の G は %1 W/m² 以下でなければなりません。</translation>
    </message>
    <message>
        <source>The target: %1</source>
        <translation>換算先: %1</translation>
    </message>
    <message>
        <source>Translated to %1 W/m², %2 °C.</source>
        <translation>%1 W/m²、%2 °C へ換算しました。</translation>
    </message>
    <message>
        <source>%1 of %2 curves could not be translated; the table says why.</source>
        <translation>%2 本中 %1 本は換算できませんでした。理由は表にあります。</translation>
    </message>
    <message>
        <source>No coefficient could be determined: %1</source>
        <translation>係数を決定できませんでした: %1</translation>
    </message>
    <message>
        <source>%1: not determined: %2</source>
        <translation>%1: 決定できません: %2</translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation>%1 を読めません: %2</translation>
    </message>
    <message>
        <source>Coefficients read from %1.</source>
        <translation>%1 から係数を読みました。</translation>
    </message>
    <message>
        <source>measured</source>
        <translation>測定</translation>
    </message>
    <message>
        <source>translated</source>
        <translation>換算</translation>
    </message>
    <message>
        <source>measured at %1</source>
        <translation>測定 %1</translation>
    </message>
    <message>
        <source>translated to %1</source>
        <translation>換算 %1</translation>
    </message>
    <message>
        <source>Pmax at the target [W]</source>
        <translation>換算先での Pmax [W]</translation>
    </message>
    <message>
        <source>One curve translated: a set of curves shows whether the coefficients agree.</source>
        <translation>曲線 1 本を換算しました。係数が合うかどうかは曲線の組で分かります。</translation>
    </message>
</context>
<context>
    <name>TModelFitWindow</name>
    <message>
        <source>Model from curves</source>
        <translation>曲線からモデル</translation>
    </message>
    <message>
        <source>De Soto (CEC)</source>
        <translation>De Soto (CEC)</translation>
    </message>
    <message>
        <source>PVsyst</source>
        <translation>PVsyst</translation>
    </message>
    <message>
        <source>Fit</source>
        <translation>フィット</translation>
    </message>
    <message>
        <source>Fit the module's reference parameters to every curve's points at once</source>
        <translation>すべての曲線の点に一度にモジュールの基準パラメータをフィットします</translation>
    </message>
    <message>
        <source>Put on the module page</source>
        <translation>モジュールページに表示</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>形式</translation>
    </message>
    <message>
        <source>Parameter</source>
        <translation>パラメータ</translation>
    </message>
    <message>
        <source>Value</source>
        <translation>値</translation>
    </message>
    <message>
        <source>Standard error</source>
        <translation>標準誤差</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>備考</translation>
    </message>
    <message>
        <source>Model's Pmax error against irradiance</source>
        <translation>放射照度に対するモデルの Pmax 誤差</translation>
    </message>
    <message>
        <source>Model's Pmax error against cell temperature</source>
        <translation>セル温度に対するモデルの Pmax 誤差</translation>
    </message>
    <message>
        <source>G [W/m²]</source>
        <translation>G [W/m²]</translation>
    </message>
    <message>
        <source>Tc [°C]</source>
        <translation>Tc [°C]</translation>
    </message>
    <message>
        <source>Pmax error [%]</source>
        <translation>Pmax 誤差 [%]</translation>
    </message>
    <message>
        <source>held</source>
        <translation>固定</translation>
    </message>
    <message>
        <source>The model against the measured curves:</source>
        <translation>測定曲線に対するモデル:</translation>
    </message>
    <message>
        <source>The model could not be fitted: %1</source>
        <translation>モデルをフィットできませんでした: %1</translation>
    </message>
</context>
</TS>
