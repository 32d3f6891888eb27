#!/usr/bin/env python3
"""Validates JSON documents against docs/vardock.schema.json (JSON Schema 2020-12).

Usage: validate_json.py FILE...   (prints each file's first problem; exit 1 when one fails)
"""
import json
import pathlib
import sys

import jsonschema

SCHEMA = pathlib.Path(__file__).resolve().parents[2] / "docs" / "vardock.schema.json"


def validator():
    schema = json.loads(SCHEMA.read_text())
    jsonschema.Draft202012Validator.check_schema(schema)
    return jsonschema.Draft202012Validator(schema)


def problem(check, document):
    """The first reason the document does not fit the schema, or None."""
    error = jsonschema.exceptions.best_match(check.iter_errors(document))
    return None if error is None else f"{error.json_path}: {error.message}"


def main(paths):
    check = validator()
    failed = False
    for path in paths:
        try:
            document = json.loads(pathlib.Path(path).read_bytes())
        except ValueError as e:
            print(f"{path}: not one JSON document: {e}")
            failed = True
            continue
        reason = problem(check, document)
        if reason:
            print(f"{path}: {reason}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
