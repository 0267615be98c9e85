{"template": 1, "root": {"name": "Level", "id": "Level",
    "components": [{"type": "Tilemap", "fields": {"cellGap": [0.5, 0, 0], "tilesDictionary": {"entries": [
      {"key": {"cellPosition": [1, 2, 3], "tileLayer": {"ref": "L"}}, "value": {"ref": "t1"}},
      {"key": {"cellPosition": [0, 0, 0], "tileLayer": null}, "value": {"ref": "t2"}},
      {"key": {"cellPosition": [1, 2, 3], "tileLayer": {"ref": "L"}}, "value": {"ref": "t2"}}]}}}],
    "children": [
      {"name": "L", "id": "L", "components": [{"type": "TileLayer"}]},
      {"name": "t1", "id": "t1", "components": [{"type": "Tile", "fields": {"gridCellPosition": [1, 2, 3],
        "layer": {"ref": "L"}, "tilemap": {"ref": "Level"}}}]},
      {"name": "t2", "id": "t2", "components": [{"type": "Tile"}]}]}}