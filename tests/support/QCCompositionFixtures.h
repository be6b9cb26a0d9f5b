#pragma once
// Composition-scene files as another program writes them: Python's plistlib makes them, binary
// and XML, at test time.
//
// "Ports.qtz" (binary) and "PortsXML.qtz" (XML) hold inputs of every port class in this order:
// Speed (a number reached through a node's port, -1...1, default 0.5), Scale (number, 0...10,
// default 2.5, its name "Scale Splitter"), Enabled (boolean, default true), Mode (index, labels
// Off/Slow/Fast, default 1), Caption (string "hello"), Tint (colour .2/.4/.6/1), Data
// (structure), Overlay (image), inputImage (the effect's image), and outputs Level (number
// 0.75), Label (string "out"), Shade (colour) and Frame (image). Blend is a composition mode
// (top and bottom images, an opacity, and Mix, 0...1, default 0.5). Styles: Crawl (binary) and
// Marquee (XML) take a text ("txtFilePath", "marqueeTXTFileInput"), Crawl~ is Crawl's backup,
// Frame (XML) takes a picture's path ("imgFilePath"); each also has Size (4...96, 24). Lights takes
// a DMX universe ("Rig_DMX"). The bad files: Deep (nested
// 10^5 deep), Million (10^6 ports), Many (5000 ports), WrongTypes, Cycle (a circle of node
// ports), Huge (1 GiB, sparse) and Text (no property list); Amplify (4096 inputs forwarding to
// one node port of 4096 labels), Wide (4096 inputs forwarding to one port named by 64 KiB, each
// with a default of its own), Menus (64 index inputs, each of the same 4096 labels) and Control
// (control characters in the name, a key and a port's name).
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/TestEnvironment.h"

namespace qcfixtures {

inline const char* const kScript = R"PY(
import plistlib, sys, os
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
ins = [
  {'key': 'Speed', 'node': 'n1', 'port': 'in'},
  {'key': 'Scale', 'portClass': 'QCNumberPort', 'name': 'Scale Splitter', 'inputMin': 0, 'inputMax': 10, 'defaultVal': 2.5},
  {'key': 'Enabled', 'portClass': 'QCBooleanPort', 'name': 'Enabled', 'defaultVal': True},
  {'key': 'Mode', 'portClass': 'QCIndexPort', 'name': 'Mode', 'indexLabels': ['Off', 'Slow', 'Fast'], 'defaultVal': 1},
  {'key': 'Caption', 'portClass': 'QCStringPort', 'name': 'Caption', 'defaultVal': 'hello'},
  {'key': 'Tint', 'portClass': 'QCColorPort', 'name': 'Tint', 'defaultVal': {'red': 0.2, 'green': 0.4, 'blue': 0.6, 'alpha': 1.0}},
  {'key': 'Data', 'portClass': 'QCStructurePort', 'name': 'Data'},
  {'key': 'Overlay', 'portClass': 'QCGLImagePort', 'name': 'Overlay'},
  {'key': 'inputImage', 'portClass': 'QCGLImagePort', 'name': 'Image'},
]
outs = [
  {'key': 'Level', 'portClass': 'QCNumberPort', 'name': 'Level', 'defaultVal': 0.75},
  {'key': 'Label', 'portClass': 'QCStringPort', 'name': 'Label', 'defaultVal': 'out'},
  {'key': 'Shade', 'portClass': 'QCColorPort', 'name': 'Shade', 'defaultVal': {'red': 1.0, 'green': 0.5, 'blue': 0.25, 'alpha': 1.0}},
  {'key': 'Frame', 'portClass': 'QCGLImagePort', 'name': 'Frame'},
]
nodes = [{'uid': 'n1', 'ports': {'in': {'portClass': 'QCNumberPort', 'name': 'Speed', 'inputMin': -1, 'inputMax': 1, 'defaultVal': 0.5}}}]
comp = {'name': 'Port Show', 'protocols': ['ImageFilter'], 'rootPatch': {'nodes': nodes, 'publishedInputPorts': ins, 'publishedOutputPorts': outs}}
def put(name, value, fmt=plistlib.FMT_BINARY):
    with open(os.path.join(d, name), 'wb') as f: plistlib.dump(value, f, fmt=fmt)
put('Ports.qtz', comp)
put('PortsXML.qtz', comp, plistlib.FMT_XML)
put('Visualizer.qtz', {'protocols': ['x.MusicVisualizer'], 'rootPatch': {'publishedInputPorts': [
  {'key': 'topImage', 'portClass': 'QCGLImagePort'}, {'key': 'bottomImage', 'portClass': 'QCGLImagePort'}]}})
put('Transition.qtz', {'protocols': ['Transition'], 'rootPatch': {}})
put('Blend.qtz', {'name': 'Soft Blend', 'rootPatch': {'publishedInputPorts': [
  {'key': 'topImage', 'portClass': 'QCGLImagePort'}, {'key': 'bottomImage', 'portClass': 'QCGLImagePort'},
  {'key': 'inputOpacity', 'portClass': 'QCNumberPort', 'name': 'Opacity', 'defaultVal': 1},
  {'key': 'Mix', 'portClass': 'QCNumberPort', 'name': 'Mix', 'inputMin': 0, 'inputMax': 1, 'defaultVal': 0.5}]}})
style = lambda k, extra: {'rootPatch': {'publishedInputPorts': [{'key': k, 'portClass': 'QCStringPort', 'name': 'Source'},
  {'key': 'Size', 'portClass': 'QCNumberPort', 'name': 'Size', 'inputMin': 4, 'inputMax': 96, 'defaultVal': 24}] + extra}}
put('Lights.qtz', {'rootPatch': {'publishedInputPorts': [{'key': 'Rig_DMX', 'portClass': 'QCStructurePort', 'name': 'Rig'}]}})
put('Crawl.qtz', style('txtFilePath', []))
put('Marquee.qtz', style('marqueeTXTFileInput', []), plistlib.FMT_XML)
put('Crawl~.qtz', style('txtFilePath', []))
put('Frame.qtz', style('imgFilePath', [{'key': 'Border', 'portClass': 'QCColorPort', 'name': 'Border'}]), plistlib.FMT_XML)
if len(sys.argv) < 3 or sys.argv[2] != 'bad':
    sys.exit(0)
with open(os.path.join(d, 'Deep.qtz'), 'w') as f:
    f.write('<?xml version="1.0"?><plist version="1.0"><dict><key>rootPatch</key>' + '<array>' * 100000 + '</array>' * 100000 + '</dict></plist>')
shared = {'key': 'p', 'portClass': 'QCNumberPort'}
put('Million.qtz', {'rootPatch': {'publishedInputPorts': [shared] * 1000000}})
put('Many.qtz', {'rootPatch': {'publishedInputPorts': [{'key': 'p%d' % i, 'portClass': 'QCNumberPort'} for i in range(5000)]}})
put('WrongTypes.qtz', {'name': 3, 'protocols': 'x', 'rootPatch': {'nodes': 'none', 'publishedInputPorts': [
  {'key': 'Good', 'portClass': 'QCNumberPort', 'name': 5, 'inputMin': 'low', 'inputMax': [1], 'defaultVal': {'a': 1}},
  {'key': 'Labels', 'portClass': 'QCIndexPort', 'indexLabels': ['a', 2, 'b'], 'defaultVal': 'one'},
  {'key': 'NoClass'}, {'key': 7, 'portClass': 'QCNumberPort'}, 'loose', {'key': 'Good', 'portClass': 'QCStringPort'},
  {'key': 'Colour', 'portClass': 'QCColorPort', 'defaultVal': {'red': 'x', 'green': 0.5}}],
  'publishedOutputPorts': {'not': 'a list'}}})
put('Cycle.qtz', {'rootPatch': {'nodes': [
  {'uid': 'a', 'ports': {'x': {'node': 'b', 'port': 'y'}}}, {'uid': 'b', 'ports': {'y': {'node': 'a', 'port': 'x'}}},
  {'uid': 'c', 'ports': {'z': {'portClass': 'QCBooleanPort'}}}],
  'publishedInputPorts': [{'key': 'Loop', 'node': 'a', 'port': 'x'}, {'key': 'Missing', 'node': 'q', 'port': 'x'},
                          {'key': 'Fine', 'node': 'c', 'port': 'z'}]}})
labels = ['Label %d' % i for i in range(4096)]
put('Amplify.qtz', {'rootPatch': {
  'nodes': [{'uid': 'n', 'ports': {'menu': {'portClass': 'QCIndexPort', 'name': 'Menu', 'indexLabels': labels}}}],
  'publishedInputPorts': [{'key': 'p%d' % i, 'node': 'n', 'port': 'menu'} for i in range(4096)]}})
put('Wide.qtz', {'rootPatch': {
  'nodes': [{'uid': 'n', 'ports': {'wide': {'portClass': 'QCNumberPort', 'name': 'N' * 65536}}}],
  'publishedInputPorts': [{'key': 'p%d' % i, 'node': 'n', 'port': 'wide', 'defaultVal': i} for i in range(4096)]}})
put('Menus.qtz', {'rootPatch': {'publishedInputPorts': [
  {'key': 'm%d' % i, 'portClass': 'QCIndexPort', 'name': 'Menu %d' % i, 'indexLabels': labels} for i in range(64)]}})
put('Control.qtz', {'name': 'Bell\x07\nName', 'rootPatch': {'publishedInputPorts': [
  {'key': 'Esc\x1b[31m', 'portClass': 'QCNumberPort'},
  {'key': 'Named', 'portClass': 'QCBooleanPort', 'name': 'Two\nlines'}]}})
with open(os.path.join(d, 'Huge.qtz'), 'wb') as f:
    f.write(b'bplist00'); f.truncate(1 << 30)
with open(os.path.join(d, 'Text.qtz'), 'w') as f: f.write('not a property list')
)PY";

// Writes the fixtures into `dir` (made when missing), with the bad files below when asked; false
// when Python failed.
inline bool write(const std::string& dir, bool withBadFiles = false) {
    const std::string script = dir + ".make-compositions.py";
    {
        std::ofstream out(script);
        out << kScript;
    }
    const std::string command = "python3 '" + script + "' '" + dir + "'" + (withBadFiles ? " bad" : "");
    return std::system(command.c_str()) == 0;
}

// A folder holding the fixtures (and the bad files when asked), written at the first call of
// the process; empty when Python failed.
inline const std::string& folder(bool withBadFiles = false) {
    const auto made = [](bool bad) {
        const std::string d = testenv::makeTempFolder(bad ? "qtz-bad" : "qtz");
        return write(d, bad) ? d : std::string();
    };
    if (withBadFiles) {
        static const std::string all = made(true);
        return all;
    }
    static const std::string good = made(false);
    return good;
}

// A fixture's path.
inline std::string at(const std::string& name, bool withBadFiles = false) { return folder(withBadFiles) + "/" + name; }

}  // namespace qcfixtures
