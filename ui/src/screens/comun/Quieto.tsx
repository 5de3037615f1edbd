import { Component, type ComponentChildren } from 'preact';

export interface PropsQuieto {
  // What its part shows: it is drawn again only when one of these changed.
  de: readonly unknown[];
  children: () => ComponentChildren;
}

// A part of a screen that a frequent change elsewhere (a key typed into a field) leaves as it
// was: drawing it again would cost more than the change itself. Its handlers must read the
// screen's state where it is kept, not from the draw that made them.
export class Quieto extends Component<PropsQuieto> {
  shouldComponentUpdate(siguiente: PropsQuieto): boolean {
    const antes = this.props.de;
    const ahora = siguiente.de;
    return antes.length !== ahora.length || antes.some((v, i) => v !== ahora[i]);
  }

  render() {
    return this.props.children();
  }
}
