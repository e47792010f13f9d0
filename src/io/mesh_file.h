#pragma once
// Mesh files for printing: STL (binary), OBJ or PLY (ASCII), chosen by the
// file's extension.
#include "mesh/tube_mesh.h"

#include <string>

// Every coordinate times scale. Whole or not at all.
bool WriteMeshFile(const std::string& path, const TriangleMesh& mesh, double scale, std::string* error);
