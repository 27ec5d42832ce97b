<?xml version="1.0" encoding="UTF-8"?>
<!-- Renders a halvx method trace (TraceRecords of Method records) as an HTML table: one row per
     call with its time, interface, method, inputs, outputs, result, message and execution time;
     failed calls are red, warnings amber. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-system="about:legacy-compat"/>

  <!-- A result is a failure when its top bit is set: the first hex digit is 8 to F. -->
  <xsl:variable name="failDigits" select="'89ABCDEFabcdef'"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta charset="utf-8"/>
        <title>halvx method trace</title>
        <style>
          body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 13px; margin: 16px; color: #1d2330; }
          h1 { font-size: 20px; margin: 0 0 4px 0; }
          p.summary { margin: 0 0 12px 0; color: #4a5468; }
          p.summary b.failed { color: #b3261e; }
          table { border-collapse: collapse; width: 100%; }
          th { background: #2b3a55; color: #fff; text-align: left; padding: 5px 8px; position: sticky; top: 0; }
          td { border-bottom: 1px solid #d7dce5; padding: 4px 8px; vertical-align: top; }
          tr:nth-child(even) td { background: #f4f6fa; }
          tr.fail td { background: #fde3e1; }
          tr.fail td.result { color: #b3261e; font-weight: bold; }
          tr.warn td { background: #fff4d6; }
          tr.nested td.method { padding-left: 24px; }
          td.num, td.time, td.thread, td.exec { white-space: nowrap; font-variant-numeric: tabular-nums; }
          td.exec, td.num { text-align: right; }
          td.result { font-family: "DejaVu Sans Mono", monospace; white-space: nowrap; }
          td.method { font-weight: bold; }
          td.interface { color: #4a5468; }
          div.param { white-space: nowrap; }
          span.name { color: #2b3a55; }
          span.value { font-family: "DejaVu Sans Mono", monospace; background: #eef1f6; padding: 0 3px; border-radius: 3px; white-space: pre-wrap; }
          span.type { color: #8a93a5; font-size: 11px; }
          span.none { color: #aab1bf; }
          td.message { color: #b3261e; }
        </style>
      </head>
      <body>
        <h1>Method trace</h1>
        <xsl:variable name="calls" select="//Method"/>
        <xsl:variable name="failed" select="$calls[contains($failDigits, substring(HRESULT/@Value, 3, 1))]"/>
        <p class="summary">
          <xsl:value-of select="count($calls)"/> calls,
          <b class="failed"><xsl:value-of select="count($failed)"/> failed</b>
          <xsl:if test="$calls">
            <xsl:text>; from </xsl:text>
            <xsl:call-template name="clock"><xsl:with-param name="text" select="$calls[1]/@StartTime"/></xsl:call-template>
            <xsl:text> to </xsl:text>
            <xsl:call-template name="clock"><xsl:with-param name="text" select="$calls[last()]/@StartTime"/></xsl:call-template>
          </xsl:if>
        </p>
        <table>
          <thead>
            <tr>
              <th>#</th><th>Time</th><th>Thread</th><th>Interface</th><th>Method</th>
              <th>Inputs</th><th>Outputs</th><th>Result</th><th>Message</th><th>Execution time</th>
            </tr>
          </thead>
          <tbody>
            <xsl:apply-templates select="$calls"/>
          </tbody>
        </table>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Method">
    <xsl:variable name="result" select="HRESULT/@Value"/>
    <xsl:variable name="class">
      <xsl:choose>
        <xsl:when test="contains($failDigits, substring($result, 3, 1))">fail</xsl:when>
        <xsl:when test="$result != '0x00000000'">warn</xsl:when>
        <xsl:otherwise>ok</xsl:otherwise>
      </xsl:choose>
      <xsl:if test="ancestor::Method"> nested</xsl:if>
    </xsl:variable>
    <tr class="{$class}">
      <td class="num"><xsl:number level="any" count="Method"/></td>
      <td class="time"><xsl:call-template name="clock"><xsl:with-param name="text" select="@StartTime"/></xsl:call-template></td>
      <td class="thread"><xsl:value-of select="@Thread"/></td>
      <td class="interface"><xsl:value-of select="@Interface"/></td>
      <td class="method"><xsl:value-of select="@Name"/></td>
      <!-- An in/out parameter is written twice: before the call (input) and after it (output). -->
      <td class="inputs">
        <xsl:apply-templates select="Parameter[@Direction = 'In' or (@Direction = 'InOut' and
            not(preceding-sibling::Parameter[@Direction = 'InOut'][@Name = current()/@Name]))]"/>
      </td>
      <td class="outputs">
        <xsl:apply-templates select="Parameter[@Direction = 'Out' or (@Direction = 'InOut' and
            preceding-sibling::Parameter[@Direction = 'InOut'][@Name = current()/@Name])]"/>
      </td>
      <td class="result"><xsl:value-of select="$result"/></td>
      <td class="message"><xsl:value-of select="HRESULT/@Message"/></td>
      <td class="exec"><xsl:call-template name="duration"><xsl:with-param name="text" select="Execution/@ExecutionTime"/></xsl:call-template></td>
    </tr>
  </xsl:template>

  <xsl:template match="Parameter">
    <div class="param">
      <span class="name"><xsl:value-of select="@Name"/></span>
      <xsl:text> = </xsl:text>
      <xsl:choose>
        <xsl:when test="@NumDims = '0'"><span class="none">(no array)</span></xsl:when>
        <xsl:when test="@NumDims">
          <span class="value">
            <xsl:text>[</xsl:text>
            <xsl:for-each select="Element">
              <xsl:if test="position() &gt; 1">, </xsl:if>
              <xsl:value-of select="@Value"/>
            </xsl:for-each>
            <xsl:if test="not(Element) or count(Element) &lt; number(@DimSizes)">
              <xsl:if test="Element">, </xsl:if>
              <xsl:text>…</xsl:text>
            </xsl:if>
            <xsl:text>]</xsl:text>
          </span>
          <xsl:text> </xsl:text>
          <span class="type"><xsl:value-of select="@DataType"/> (<xsl:value-of select="@DimSizes"/>)</span>
        </xsl:when>
        <xsl:otherwise>
          <span class="value"><xsl:value-of select="@Value"/></span>
          <xsl:text> </xsl:text>
          <span class="type"><xsl:value-of select="@DataType"/></span>
        </xsl:otherwise>
      </xsl:choose>
    </div>
  </xsl:template>

  <!-- "h:m:s:ms" without leading zeros becomes hh:mm:ss.mmm. -->
  <xsl:template name="clock">
    <xsl:param name="text"/>
    <xsl:variable name="h" select="substring-before($text, ':')"/>
    <xsl:variable name="r1" select="substring-after($text, ':')"/>
    <xsl:variable name="m" select="substring-before($r1, ':')"/>
    <xsl:variable name="r2" select="substring-after($r1, ':')"/>
    <xsl:variable name="s" select="substring-before($r2, ':')"/>
    <xsl:variable name="ms" select="substring-after($r2, ':')"/>
    <xsl:choose>
      <xsl:when test="string(number($h)) != 'NaN' and string(number($ms)) != 'NaN'">
        <xsl:value-of select="concat(format-number($h, '00'), ':', format-number($m, '00'), ':',
                                     format-number($s, '00'), '.', format-number($ms, '000'))"/>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Seconds in "%e" notation (d.dddddde±XX) shown in milliseconds or microseconds. -->
  <xsl:template name="duration">
    <xsl:param name="text"/>
    <xsl:variable name="mantissa" select="number(substring-before($text, 'e'))"/>
    <xsl:variable name="exponent" select="number(translate(substring-after($text, 'e'), '+', ''))"/>
    <xsl:choose>
      <xsl:when test="string($mantissa) = 'NaN' or string($exponent) = 'NaN'"><xsl:value-of select="$text"/></xsl:when>
      <xsl:otherwise>
        <xsl:variable name="scale">
          <xsl:call-template name="power10"><xsl:with-param name="n" select="$exponent + 6"/></xsl:call-template>
        </xsl:variable>
        <xsl:variable name="micro" select="$mantissa * $scale"/>
        <xsl:choose>
          <xsl:when test="$micro &gt;= 1000"><xsl:value-of select="format-number($micro div 1000, '#,##0.000')"/> ms</xsl:when>
          <xsl:otherwise><xsl:value-of select="format-number($micro, '0.0')"/> µs</xsl:otherwise>
        </xsl:choose>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- 10 to the power n for a whole n between -30 and 30. -->
  <xsl:template name="power10">
    <xsl:param name="n"/>
    <xsl:choose>
      <xsl:when test="$n &gt; 30 or $n &lt; -30">0</xsl:when>
      <xsl:when test="$n = 0">1</xsl:when>
      <xsl:when test="$n &gt; 0">
        <xsl:variable name="rest"><xsl:call-template name="power10"><xsl:with-param name="n" select="$n - 1"/></xsl:call-template></xsl:variable>
        <xsl:value-of select="10 * $rest"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="rest"><xsl:call-template name="power10"><xsl:with-param name="n" select="$n + 1"/></xsl:call-template></xsl:variable>
        <xsl:value-of select="$rest div 10"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
