/*
 * Declares the factory that gives a PointReader for an InputFile.
 */
#pragma once
#include <memory>
#include "convert/point_reader.h"
#include "platform/files.h"
namespace ptconv {
std::unique_ptr<PointReader> MakeSimaReader(InputFile& file);
}
