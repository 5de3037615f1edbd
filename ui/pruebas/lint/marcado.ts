// The lint of the page's sources: text from the core or the cloud is shown as text, never
// parsed as markup. So no markup sink anywhere, and no markup built in a string.

import ts from 'typescript';

// The browser's and Preact's ways of turning a string into elements.
const kSumideros = [
  'innerHTML',
  'outerHTML',
  'insertAdjacentHTML',
  'dangerouslySetInnerHTML',
  'createContextualFragment',
  'DOMParser',
  'document.write',
  'srcdoc',
];

// A tag written inside a string: "<b>", "</p>", "<img src=…".
const kEtiqueta = /<\/?[a-zA-Z][\w-]*(\s|\/?>)/;

export interface Hallazgo {
  linea: number;
  motivo: string;
}

export function revisarFuente(nombre: string, texto: string): Hallazgo[] {
  const hallazgos: Hallazgo[] = [];
  const fuente = ts.createSourceFile(nombre, texto, ts.ScriptTarget.Latest, true, nombre.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const lineaDe = (pos: number) => fuente.getLineAndCharacterOfPosition(pos).line + 1;

  texto.split('\n').forEach((l, i) => {
    for (const s of kSumideros) if (l.includes(s)) hallazgos.push({ linea: i + 1, motivo: s });
  });

  const visitar = (nodo: ts.Node) => {
    let textos: string[] = [];
    if (ts.isStringLiteral(nodo) || ts.isNoSubstitutionTemplateLiteral(nodo)) textos = [nodo.text];
    else if (ts.isTemplateExpression(nodo)) textos = [nodo.head.text, ...nodo.templateSpans.map((s) => s.literal.text)];
    const juntos = textos.join('${}');
    if (kEtiqueta.test(juntos)) hallazgos.push({ linea: lineaDe(nodo.getStart()), motivo: 'markup in a string' });
    ts.forEachChild(nodo, visitar);
  };
  visitar(fuente);
  return hallazgos;
}
