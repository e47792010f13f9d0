"""Reads the mesh and scene files as another program would, with nothing but
the standard library, for the C++ tests to compare with what they expect.

  mesh_readers.py ply FILE
      the PLY's comments ("comment ..." lines), then its vertices and faces
      as an ASCII PLY's body holds them ("%.9g %.9g %.9g", "3 a b c")
  mesh_readers.py extras FILE NAME=VALUE...
      checks that the asset, the scene and every node of a .glb or .gltf
      carry the numbers given in their extras (to 1e-9 relative); prints one
      line a place checked, or what is wrong, and exits 1 on a fault
"""
import base64
import json
import struct
import sys


def read_ply(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    if header[0] != "ply":
        raise SystemExit("not a PLY")
    fmt = header[1].split()[1]
    counts = {}
    for line in header:
        words = line.split()
        if words[0] == "comment":
            print(line)
        if words[0] == "element":
            counts[words[1]] = int(words[2])
    body = data[end:]
    out = []
    if fmt == "binary_little_endian":
        at = 0
        for _ in range(counts["vertex"]):
            x, y, z = struct.unpack_from("<fff", body, at)
            at += 12
            out.append("%.9g %.9g %.9g" % (x, y, z))
        for _ in range(counts["face"]):
            (n,) = struct.unpack_from("<B", body, at)
            idx = struct.unpack_from("<%di" % n, body, at + 1)
            at += 1 + 4 * n
            out.append(" ".join([str(n)] + [str(i) for i in idx]))
        if at != len(body):
            raise SystemExit("%d bytes after the last face" % (len(body) - at))
    else:
        raise SystemExit("format " + fmt)
    print("\n".join(out))


def read_gltf(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] == b"glTF":
        length, kind = struct.unpack_from("<II", data, 12)
        if kind != 0x4E4F534A:
            raise SystemExit("first chunk is not JSON")
        return json.loads(data[20:20 + length])
    return json.loads(data)


def check_extras(path, wanted):
    doc = read_gltf(path)
    places = [("asset", doc["asset"])]
    places += [("scene " + str(i), s) for i, s in enumerate(doc.get("scenes", []))]
    places += [("node " + n.get("name", str(i)), n) for i, n in enumerate(doc.get("nodes", []))]
    faults = 0
    for where, obj in places:
        extras = obj.get("extras")
        if not isinstance(extras, dict):
            print(where + ": no extras")
            faults += 1
            continue
        for name, value in wanted.items():
            got = extras.get(name)
            if not isinstance(got, (int, float)) or abs(got - value) > 1e-9 * max(1.0, abs(value)):
                print("%s: %s is %r, not %r" % (where, name, got, value))
                faults += 1
        print(where + ": checked")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    if sys.argv[1] == "ply":
        read_ply(sys.argv[2])
    elif sys.argv[1] == "extras":
        check_extras(sys.argv[2], {k: float(v) for k, v in (a.split("=", 1) for a in sys.argv[3:])})
    else:
        raise SystemExit(__doc__)
