{"template": 1, "root": {"name": "Pit", "components": [
      {"type": "TileObj", "fields": {"TileType": "Pit",
        "Props": [{"Key": "OreLv", "Value": "3"}, {"Key": "CardId", "Value": null}, {"Value": "x"}],
        "Objs": [{"Key": "Info", "Obj": {"ref": "label"}}, {"Key": "None", "Obj": null}]}},
      {"type": "FPSCounter", "fields": {"checkInterval": 0.5}}],
    "children": [{"name": "Label", "id": "label", "components": [{"type": "RichText"}]}]}}