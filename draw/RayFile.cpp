#include "RayFile.h"

void writeRayCamera(FILE* file, const float eye[3], const float target[3], double aspect,
                    float fov) {
  fprintf(file,
          "camera {\n\tposition = (%f, %f, %f);\n\tlook_at = (%f, %f, %f);\n\taspectratio = "
          "%f\n\tfov = %f; }\n\n",
          eye[0], eye[1], eye[2], target[0], target[1], target[2], aspect, fov);
}
