#!/usr/bin/python3
"""The peer of bench_map: Mapnik draws the frames that our renderer drew, from the same geometry.

bench_map --peer records each frame's drawing commands (window pixels, colours, pen widths and
caps, in drawing order; no labels) into FRAMES_DIR/frame-NNNN.txt:
    W H
    L r g b a width cap x y x y ...     a stroked line (cap 0 flat, 1 square, 2 round)
    P r g b a x y x y ... ; x y ...     a filled area of rings
Mapnik (Debian's python3-mapnik) draws each frame at the same size, anti-aliased, from features
held in memory, in the same order; each frame is drawn RUNS + 1 times in this one warm process
and the first draw is not counted. Prints the processor time of the drawing thread: median, 95th percentile and maximum per frame.
Writes the last frame's pictures beside the records (peer.png) for a look.

    map_peer.py FRAMES_DIR RUNS
"""

import glob
import math
import os
import sys
import time

import mapnik

SRS = "+proj=merc +a=6378137 +b=6378137 +units=m +no_defs"
CAPS = {0: "butt", 1: "square", 2: "round"}

STYLE = """<Map srs="{srs}" background-color="rgb(230,230,230)">
  <Style name="frame">
    {rules}
    <Rule>
      <Filter>[kind] = 'area'</Filter>
      <PolygonSymbolizer fill="[colour]" fill-opacity="[opacity]" gamma="1" />
    </Rule>
  </Style>
</Map>"""

LINE_RULE = """<Rule>
      <Filter>[kind] = 'line' and [cap] = {cap}</Filter>
      <LineSymbolizer stroke="[colour]" stroke-opacity="[opacity]" stroke-width="[width]"
                      stroke-linecap="{name}" stroke-linejoin="round" />
    </Rule>"""


def read_frame(path):
    with open(path) as f:
        width, height = (int(v) for v in f.readline().split())
        commands = [line.split() for line in f if line.strip()]
    return width, height, commands


def features(height, commands):
    ctx = mapnik.Context()
    for key in ("kind", "colour", "opacity", "width", "cap"):
        ctx.push(key)
    ds = mapnik.MemoryDatasource()
    for n, c in enumerate(commands, 1):
        r, g, b, a = (int(v) for v in c[1:5])
        f = mapnik.Feature(ctx, n)
        f["colour"] = "#%02x%02x%02x" % (r, g, b)
        f["opacity"] = a / 255.0
        if c[0] == "L":
            f["kind"] = "line"
            f["width"] = float(c[5])
            f["cap"] = int(c[6])
            xy = [float(v) for v in c[7:]]
            pts = ", ".join("%.2f %.2f" % (xy[i], height - xy[i + 1]) for i in range(0, len(xy), 2))
            f.geometry = mapnik.Geometry.from_wkt("LINESTRING (%s)" % pts)
        else:
            f["kind"] = "area"
            rings = []
            for ring in " ".join(c[5:]).split(";"):
                xy = [float(v) for v in ring.split()]
                if len(xy) < 6:
                    continue
                pts = ["%.2f %.2f" % (xy[i], height - xy[i + 1]) for i in range(0, len(xy), 2)]
                if pts[0] != pts[-1]:
                    pts.append(pts[0])
                rings.append("(" + ", ".join(pts) + ")")
            if not rings:
                continue
            f.geometry = mapnik.Geometry.from_wkt("POLYGON (%s)" % ", ".join(rings))
        ds.add_feature(f)
    return ds


def percentile(values, q):
    values = sorted(values)
    return values[min(len(values) - 1, max(0, math.ceil(q * len(values)) - 1))]


def main():
    frames_dir, runs = sys.argv[1], int(sys.argv[2])
    rules = "\n    ".join(LINE_RULE.format(cap=c, name=n) for c, n in CAPS.items())
    times = []
    image = None
    for path in sorted(glob.glob(os.path.join(frames_dir, "frame-*.txt"))):
        width, height, commands = read_frame(path)
        m = mapnik.Map(width, height)
        mapnik.load_map_from_string(m, STYLE.format(srs=SRS, rules=rules))
        layer = mapnik.Layer("frame", SRS)
        layer.datasource = features(height, commands)
        layer.styles.append("frame")
        m.layers.append(layer)
        m.zoom_to_box(mapnik.Box2d(0, 0, width, height))
        for run in range(runs + 1):
            image = mapnik.Image(width, height)
            start = time.thread_time()
            mapnik.render(m, image)
            if run > 0:
                times.append((time.thread_time() - start) * 1000)
    if not times:
        print("  map_peer: no frames")
        return 1
    print("  %-44s median %7.1f ms  p95 %7.1f ms  max %7.1f ms  (%d runs)"
          % ("mapnik %s, the same frames" % mapnik.mapnik_version(), percentile(times, 0.5),
             percentile(times, 0.95), max(times), len(times)))
    image.save(os.path.join(frames_dir, "peer.png"), "png")
    return 0


if __name__ == "__main__":
    sys.exit(main())
